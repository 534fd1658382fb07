// SPDX-License-Identifier: MIT OR Apache-2.0
// The steps of the vector kernels, written once over the register
// operations of the kernel that includes this file inside its own namespace
// (kernel_sse2.h, kernel_avx2.h), so that each kernel's copy is compiled for
// its own instruction set. Validation goes a chunk (one register) at a time,
// four chunks to a group sorted by its largest byte into the rules it
// needs; counting a group at a time. The bytes before each chunk that its
// check reads come from the register of the chunk before it.
//
// The including namespace defines `reg`, its `chunk`, `group` and `run`, and:
//   load_chunk(p), zeros(), splat(b);
//   either(a, b) (or), differ(a, b) (exclusive or);
//   equal(a, b), less(a, b), greater(a, b) (signed bytes);
//   pick(mask, a, b): a in the lanes where mask is set, b elsewhere;
//   minus_saturated(a, b), largest(a, b) (unsigned bytes);
//   add_bytes(a, b), sub_bytes(a, b);
//   top_bits(v), all_zero(v), sum_bytes(v);
//   before<n>(prev, cur): the byte n (1 to 3) lanes before each lane of cur,
//     the first n taken from the end of prev;
// No include guard: each kernel includes it once.

constexpr uint32_t all_lanes = static_cast<uint32_t>((uint64_t{1} << chunk) - 1);
static_assert(group == 4 * chunk && chunk <= 32 && context < chunk);

bool is_ascii_chunk(reg v) { return top_bits(v) == 0; }
// The bytes of the group at p ORed together: their top bits tell whether any
// is not ASCII.
reg or_group(const byte *p) {
  return either(either(load_chunk(p), load_chunk(p + chunk)),
                either(load_chunk(p + 2 * chunk), load_chunk(p + 3 * chunk)));
}
bool is_ascii_group(const byte *p) { return is_ascii_chunk(or_group(p)); }
bool is_ascii_two_groups(const byte *p) {
  return is_ascii_chunk(either(or_group(p), or_group(p + group)));
}

// The faults of the chunk `cur` against the rules of the per-character
// check, as non-zero lanes, given the chunk `prev` before it. `three` and
// `four` say whether leads of three and of four bytes may be among these
// bytes, `above_f4` whether F5-FF may be, which a sort of the bytes may have
// ruled out: the rules for bytes that are absent are left out. Signed byte
// comparisons: 80-BF are -128..-65. Where a rule looks at a byte that must
// be a continuation byte, a byte that is not one is already a structure
// fault.
template <bool three, bool four, bool above_f4 = four>
inline reg chunk_faults(reg prev, reg cur) {
  const reg before1 = before<1>(prev, cur);
  // A byte must be a continuation byte exactly when a lead of 2 or more
  // bytes stands 1 before it, of 3 or more 2 before, or of 4 3 before.
  reg wanted = minus_saturated(before1, splat(0xBF));
  if constexpr (three || four) {
    wanted = either(wanted, minus_saturated(before<2>(prev, cur), splat(0xDF)));
  }
  if constexpr (four) {
    wanted = either(wanted, minus_saturated(before<3>(prev, cur), splat(0xEF)));
  }
  const reg must_continue = greater(wanted, zeros());
  // Where a continuation byte must stand, any other byte is a fault: one
  // above BF. Elsewhere 80-BF are, and so are C0 and C1, which never occur:
  // any byte up to C1. The lanes of faults are those whose byte is above
  // the bound exactly where one must stand.
  const reg bound = pick(must_continue, splat(0xBF), splat(0xC1));
  reg faults = equal(greater(cur, bound), must_continue);
  if constexpr (three) {
    // E0 A0-BF (no overlong forms), ED 80-9F (no surrogates): below A0 the
    // byte is a fault after E0, from A0 on after ED.
    const reg faulty_lead = pick(less(cur, splat(0xA0)), splat(0xE0), splat(0xED));
    faults = either(faults, equal(before1, faulty_lead));
  }
  if constexpr (four) {
    // F0 90-BF (no overlong forms), F4 80-8F (nothing above U+10FFFF):
    // below 90 the byte is a fault after F0, from 90 on after F4.
    const reg faulty_lead = pick(less(cur, splat(0x90)), splat(0xF0), splat(0xF4));
    faults = either(faults, equal(before1, faulty_lead));
  }
  if constexpr (above_f4) {
    // F5-FF never occur.
    faults = either(faults, minus_saturated(cur, splat(0xF4)));
  }
  return faults;
}

// Bit i set where lane i holds a fault.
uint32_t fault_lanes(reg faults) { return ~top_bits(equal(faults, zeros())) & all_lanes; }

// The chunks of one group.
struct group_chunks {
  reg first, second, third, fourth;
};
group_chunks load_group(const byte *p) {
  return {load_chunk(p), load_chunk(p + chunk), load_chunk(p + 2 * chunk),
          load_chunk(p + 3 * chunk)};
}

// Whether the group breaks a rule, given the chunk `prev` before it. The
// bytes of `prev` are whole valid characters or part of the bytes being
// proven: a lead among them asks for continuation bytes in this group, and
// E0, ED, F0 and F4 narrow the byte after them. A sort of the group has
// ruled out F5-FF, unless `above_f4`.
template <bool three, bool four, bool above_f4 = false>
bool group_has_fault(reg prev, const group_chunks &g) {
  return !all_zero(either(either(chunk_faults<three, four, above_f4>(prev, g.first),
                                 chunk_faults<three, four, above_f4>(g.first, g.second)),
                          either(chunk_faults<three, four, above_f4>(g.second, g.third),
                                 chunk_faults<three, four, above_f4>(g.third, g.fourth))));
}

// The last `context` bytes of prev, in the first lanes, the rest zero: the
// bytes before a chunk that can ask for rules in it.
reg context_of(reg prev) { return before<context>(prev, zeros()); }

// Whether any lane of v is at least `floor` (0x80 or more): v - (floor -
// 0x80), saturated at 0, has its top bit set exactly there.
bool any_at_least(reg v, byte floor) {
  return top_bits(minus_saturated(v, splat(static_cast<byte>(floor - 0x80)))) != 0;
}

// p follows at least the context's bytes of proven text. Returns the lead
// of the last character before p when that character runs on past p, else
// p: a lead of two or more bytes 1 before p, of three or four 2 before, or of
// four 3 before.
const byte *start_of_unfinished(const byte *p) {
  if (p[-1] >= 0xC0) return p - 1;
  if (p[-2] >= 0xE0) return p - 2;
  if (p[-3] >= 0xF0) return p - 3;
  return p;
}

// Proves the groups from p to run_end, one after the other, and moves p,
// and prev with it, past those that keep the rules. Each group is proven by
// the rules of four-byte characters alone until one, or the context bytes
// at the end of prev before the first, holds a byte that asks for more: a
// three-byte lead (E0-EF) or a byte that never occurs (F5-FF). XOR with 0x10
// moves the first alone to F0-FF and the second to E5-EF. From there on
// every rule applies.
void prove_run(const byte *&p, const byte *run_end, reg &prev) {
  const reg swap = splat(0x10);
  reg swapped_top = differ(context_of(prev), swap);
  for (; p != run_end; p += group) {
    const group_chunks g = load_group(p);
    swapped_top =
        largest(swapped_top, largest(largest(differ(g.first, swap), differ(g.second, swap)),
                                     largest(differ(g.third, swap), differ(g.fourth, swap))));
    if (any_at_least(swapped_top, 0xE5)) break;
    if (group_has_fault<false, true>(prev, g)) return;
    prev = g.fourth;
  }
  for (; p != run_end; p += group) {
    const group_chunks g = load_group(p);
    if (group_has_fault<true, true, true>(prev, g)) return;
    prev = g.fourth;
  }
}

// The start of the character that holds the fault at `at`, or, where that
// would need bytes before `proven`, p, a character start before `at`: the
// per-character check goes on from there. No fault precedes `at` from p on.
const byte *start_of_fault(const byte *proven, const byte *p, const byte *at) {
  return at - proven >= static_cast<ptrdiff_t>(context) ? start_of_unfinished(at) : p;
}

// The chunk before end read back, as prev for it: prev's context moved
// along by the d lanes that the chunk has before p. Where d is 3 or more the
// lanes that look back past the chunk's first lane are before p, and their
// faults are not looked at.
reg context_for_last(reg prev, ptrdiff_t d) {
  if (d == 1) return before<1>(zeros(), prev);
  if (d == 2) return before<2>(zeros(), prev);
  return zeros();
}

// A stretch of at least a chunk and less than a group, read as chunks: the
// first at p, then chunks `step` apart up to the one that ends at end. Each
// chunk but the first is checked after zeros, and its first `context`
// lanes, which look back past it, are left out: the chunk before it has
// proven their bytes, so together the chunks prove every byte once.
constexpr size_t block_step = chunk - context;
constexpr size_t block_chunks = 1 + (group - 1 - chunk + block_step - 1) / block_step;
// Two chunks are enough for up to chunk + block_step bytes.
constexpr size_t pair_reach = chunk + block_step;
template <size_t count>
struct block {
  reg chunks[count];
};
template <size_t count>
block<count> load_block(const byte *p, size_t n) {
  block<count> b;
#pragma GCC unroll 8
  for (size_t k = 0; k < count; ++k) {
    const size_t at = k * block_step < n - chunk ? k * block_step : n - chunk;
    b.chunks[k] = load_chunk(p + at);
  }
  return b;
}

// Whether the block breaks a rule, given prev, the chunk before it (or
// zeros where it starts with a character), by the rules of chunk_faults.
// Zeros after the last chunk show a character cut short by the end.
template <bool three, bool four, bool above_f4, size_t count>
bool block_has_fault(reg prev, const block<count> &b) {
  const reg past_context = before<context>(zeros(), splat(0xFF));
  reg faults = chunk_faults<three, four, above_f4>(prev, b.chunks[0]);
#pragma GCC unroll 8
  for (size_t k = 1; k < count; ++k) {
    const reg later = chunk_faults<three, four, above_f4>(zeros(), b.chunks[k]);
    faults = either(faults, pick(past_context, later, zeros()));
  }
  const reg last = b.chunks[count - 1];
  faults = either(faults, chunk_faults<three, four, above_f4>(last, zeros()));
  return !all_zero(faults);
}

// Whether the n bytes at p, at least a chunk and at most what `count`
// chunks reach, are whole valid characters, given prev as for
// block_has_fault: sorted by their largest byte into the rules they need,
// as a group is.
template <size_t count>
bool block_valid(reg prev, const byte *p, size_t n) {
  const block<count> b = load_block<count>(p, n);
  reg top = context_of(prev);
#pragma GCC unroll 8
  for (size_t k = 0; k < count; ++k) top = largest(top, b.chunks[k]);
  if (is_ascii_chunk(top)) return true;
  if (!any_at_least(top, 0xE0)) return !block_has_fault<false, false, false>(prev, b);
  if (!any_at_least(top, 0xF0)) return !block_has_fault<true, false, false>(prev, b);
  return !block_has_fault<true, true, true>(prev, b);
}

// Whether [p, end) is a block for block_valid that it proves: two chunks
// where they reach, else as many as a block of less than a group needs.
bool is_valid_block(reg prev, const byte *p, const byte *end) {
  const ptrdiff_t n = end - p;
  if (n < static_cast<ptrdiff_t>(chunk) || n >= static_cast<ptrdiff_t>(group)) return false;
  if (n <= static_cast<ptrdiff_t>(pair_reach))
    return block_valid<2>(prev, p, static_cast<size_t>(n));
  return block_valid<block_chunks>(prev, p, static_cast<size_t>(n));
}

// Whether each chunk of `cur`, checked after the one of `prev` at its
// index, keeps the rules, where every byte of `prev` is also in `cur`: by
// the rules of characters up to three bytes long unless a byte F0 or above
// is among them. Short texts are proven this way, without the finer sort of
// a group, whose branches a mix of scripts would mispredict.
template <size_t count>
bool chunks_keep_rules(const reg (&prev)[count], const reg (&cur)[count]) {
  reg top = zeros();
#pragma GCC unroll 8
  for (size_t k = 0; k < count; ++k) top = largest(top, cur[k]);
  reg faults = zeros();
  if (!any_at_least(top, 0xF0)) {
#pragma GCC unroll 8
    for (size_t k = 0; k < count; ++k) {
      faults = either(faults, chunk_faults<true, false, false>(prev[k], cur[k]));
    }
  } else {
#pragma GCC unroll 8
    for (size_t k = 0; k < count; ++k) {
      faults = either(faults, chunk_faults<true, true, true>(prev[k], cur[k]));
    }
  }
  return all_zero(faults);
}

// Texts of 8 bytes up to words_reach are read as 64-bit words, which reach
// no byte past the end, and proven in chunks built of them with zeros after
// the text's last byte: a character cut short by the end meets a zero where
// its next byte would stand.
constexpr size_t words_reach = utf8text::geometry::words_reach;
constexpr size_t words_in_chunk = chunk / 8;
constexpr size_t word_chunks = (words_reach + chunk - 1) / chunk;

// Bytes i to i + 7 of the n at p (n at least 8) as a word, with zeros for
// those from n on: where the word at i would run past the end, the last
// word of the text moved down by the bytes it holds before i. x86 is
// little-endian: a right shift drops the first bytes.
uint64_t word_at(const byte *p, size_t n, size_t i) {
  const size_t from = i < n - 8 ? i : n - 8;
  const size_t before_i = i - from < 8 ? i - from : 8;
  // Two shifts, so that neither reaches 64 bits.
  const unsigned half = static_cast<unsigned>(4 * before_i);
  return load_word(p + from) >> half >> half;
}

// Whether the n bytes at p, at least 8 and less than words_reach, are
// whole valid characters.
bool words_valid(const byte *p, size_t n) {
  // ASCII first, as words that may overlap: the first, those 8 and 16 on
  // and the last, each moved back to end at the end where it would run past.
  const size_t last = n - 8;
  if (is_ascii_word(load_word(p) | load_word(p + (8 < last ? 8 : last)) |
                    load_word(p + (16 < last ? 16 : last)) | load_word(p + last))) {
    return true;
  }
  reg prev[word_chunks];
  reg cur[word_chunks];
#pragma GCC unroll 8
  for (size_t k = 0; k < word_chunks; ++k) {
    uint64_t words[words_in_chunk];
#pragma GCC unroll 8
    for (size_t i = 0; i < words_in_chunk; ++i) {
      words[i] = word_at(p, n, 8 * (k * words_in_chunk + i));
    }
    prev[k] = k == 0 ? zeros() : cur[k - 1];
    cur[k] = from_words(words);
  }
  return chunks_keep_rules(prev, cur);
}

// Whether the n bytes at p, at least two chunks and at most a group, keep
// the rules but for a character that may run on past their end: the chunk
// at p, those one and two chunks on or, where the third would run past the
// end, the last chunk before it, each checked after the chunk before it in
// the text.
bool chunks_valid(const byte *p, size_t n) {
  const size_t last = n - chunk;
  const size_t third = 2 * chunk < last ? 2 * chunk : last;
  const reg first = load_chunk(p);
  const reg second = load_chunk(p + chunk);
  const reg prev[] = {zeros(), first, load_chunk(p + third - chunk), load_chunk(p + last - chunk)};
  const reg cur[] = {first, second, load_chunk(p + third), load_chunk(p + last)};
  return chunks_keep_rules(prev, cur);
}

// skip_valid for more than a group, and from words_reach to two chunks
// (the AVX2 kernel's 32 to 63 bytes): out of line, so that short texts are
// proven in a small frame.
[[gnu::noinline]] const byte *skip_valid_long(const byte *proven, const byte *p, const byte *end) {
  // Short text, most often valid: at once. p starts a character.
  if (is_valid_block(zeros(), p, end)) return end;
  while (end - p >= static_cast<ptrdiff_t>(2 * group) && is_ascii_two_groups(p)) p += 2 * group;
  while (end - p >= static_cast<ptrdiff_t>(group) && is_ascii_group(p)) p += group;
  while (end - p >= static_cast<ptrdiff_t>(chunk) && is_ascii_chunk(load_chunk(p))) p += chunk;
  // The chunk before p, from which each check of a chunk takes its context.
  // p starts a character, so the bytes before it are whole characters,
  // which ask nothing of the bytes at p: zeros stand for them.
  reg prev = zeros();
  // A group at a time, each checked by the rules that its bytes and the
  // context before it can need; characters may run across groups.
  while (end - p >= static_cast<ptrdiff_t>(group)) {
    const group_chunks g = load_group(p);
    // The context bytes join the sort: a lead among them asks for its rules
    // in this group's first chunk.
    const reg top =
        largest(largest(largest(g.first, g.second), largest(g.third, g.fourth)), context_of(prev));
    if (is_ascii_chunk(top)) {
      // Nothing to check.
    } else if (!any_at_least(top, 0xE0)) {
      if (group_has_fault<false, false>(prev, g)) break;
    } else if (!any_at_least(top, 0xF0)) {
      if (group_has_fault<true, false>(prev, g)) break;
    } else {
      // Text with four-byte characters tends to go on with them: the next
      // groups go without being sorted, but for whether they ask for more
      // rules than those of four-byte characters.
      const size_t length = end - p >= static_cast<ptrdiff_t>(run) ? run : group;
      const byte *const run_end = p + length;
      prove_run(p, run_end, prev);
      if (p != run_end) break;
      continue;
    }
    prev = g.fourth;
    p += group;
  }
  if (is_valid_block(prev, p, end)) return end;
  // A fault ahead, or less than a chunk left: a chunk at a time.
  while (end - p >= static_cast<ptrdiff_t>(chunk)) {
    const reg cur = load_chunk(p);
    const uint32_t faults = fault_lanes(chunk_faults<true, true>(prev, cur));
    if (faults != 0) return start_of_fault(proven, p, p + __builtin_ctz(faults));
    prev = cur;
    p += chunk;
  }
  // Less than a chunk left: the chunk before end, read back where it lies
  // in the text, is checked from p on.
  if (p != end) {
    if (end - proven < static_cast<ptrdiff_t>(chunk)) return p;
    const byte *const last = end - chunk;
    const ptrdiff_t d = p - last;
    const uint32_t faults =
        fault_lanes(chunk_faults<true, true>(context_for_last(prev, d), load_chunk(last))) >> d;
    if (faults != 0) return start_of_fault(proven, p, p + __builtin_ctz(faults));
  }
  // Every byte before end keeps the rules, but for a character that may run
  // on past end.
  return start_of_unfinished(end);
}

const byte *skip_valid(const byte *proven, const byte *p, const byte *end) {
  const ptrdiff_t n = end - p;
  if (n < static_cast<ptrdiff_t>(words_reach)) {
    return n >= 8 && words_valid(p, static_cast<size_t>(n)) ? end : p;
  }
  if (n >= static_cast<ptrdiff_t>(2 * chunk) && n <= static_cast<ptrdiff_t>(group)) {
    return chunks_valid(p, static_cast<size_t>(n)) ? start_of_unfinished(end) : p;
  }
  return skip_valid_long(proven, p, end);
}

// Lanes of -1 where v holds a lead (non-continuation) byte: a lead
// compares greater than a continuation byte's bound.
reg leads_of(reg v) { return greater(v, splat(0xBF)); }

// The lead bytes of the `chunks` chunks at p, counted in each lane.
template <size_t chunks>
reg lead_lanes(const byte *p) {
  reg leads = zeros();
  for (size_t i = 0; i < chunks * chunk; i += chunk) {
    leads = sub_bytes(leads, leads_of(load_chunk(p + i)));
  }
  return leads;
}

// Counts `chunks` chunks at p as one block, if they lie before end, hold a
// lead byte and bring `counted` to at most `most`; then moves p past them.
// Returns whether it counted them.
template <size_t chunks>
bool count_block(const byte *&p, const byte *end, size_t most, size_t &counted) {
  if (end - p < static_cast<ptrdiff_t>(chunks * chunk)) return false;
  const size_t found = sum_bytes(lead_lanes<chunks>(p));
  if (found == 0 || found > most - counted) return false;
  counted += found;
  p += chunks * chunk;
  return true;
}

// A character that starts in a counted block ends before the next lead
// byte, at the latest in the block after: within two groups, which is no
// longer than the walking rule's cap.
static_assert(2 * group - 1 <= UINT8_MAX);

// Counts the lead bytes of up to `groups` whole groups from p into
// `counted` and moves p past them; returns false where it stops before a
// group with none. Lanes count at most four leads a group each: a batch of
// 63 groups fits a byte before the lanes are summed.
constexpr size_t lead_batch = UINT8_MAX / (group / chunk);
bool count_groups(const byte *&p, size_t groups, size_t &counted) {
  while (groups != 0) {
    const size_t batch = groups < lead_batch ? groups : lead_batch;
    reg lanes = zeros();
    size_t done = 0;
    for (; done < batch; ++done) {
      const reg leads = lead_lanes<group / chunk>(p + done * group);
      if (all_zero(leads)) break;
      lanes = add_bytes(lanes, leads);
    }
    counted += sum_bytes(lanes);
    p += done * group;
    if (done != batch) return false;
    groups -= batch;
  }
  return true;
}

counted_leads count_leads(const byte *p, const byte *end, size_t most) {
  // As long as not even groups of nothing but leads could bring the count
  // above `most`, whole groups, then near `most` a block at a time.
  size_t unbounded = static_cast<size_t>(end - p) / group;
  if (most / group < unbounded) unbounded = most / group;
  size_t counted = 0;
  if (!count_groups(p, unbounded, counted)) return {p, counted};
  while (count_block<4>(p, end, most, counted)) {
  }
  count_block<2>(p, end, most, counted);
  return {p, counted};
}

// The number of bits set.
constexpr unsigned count_ones(uint32_t bits) {
  bits -= (bits >> 1) & 0x55555555u;
  bits = (bits & 0x33333333u) + ((bits >> 2) & 0x33333333u);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0Fu;
  return (bits * 0x01010101u) >> 24;
}

// Less than a chunk, from 8 bytes, as words; the words from n on are zeros,
// which are no continuation bytes.
size_t leads_in_words(const byte *p, size_t n) {
  size_t continuations = 0;
#pragma GCC unroll 4
  for (size_t i = 0; i < chunk; i += 8) {
    continuations += continuation_bytes_in_word(word_at(p, n, i));
  }
  return n - continuations;
}

// Groups, then whole chunks, then the last bytes in the chunk that ends at
// end; less than a chunk as words.
size_t count_all_leads(const byte *p, const byte *end) {
  const size_t n = static_cast<size_t>(end - p);
  if (n < 8) return leads_before(p, end);
  if (n < chunk) return leads_in_words(p, n);
  size_t counted = 0;
  if (!count_groups(p, n / group, counted)) return no_count;
  // The whole chunks left, then the chunk that ends at end with the lanes
  // before p shifted out.
  reg lanes = zeros();
  for (; end - p >= static_cast<ptrdiff_t>(chunk); p += chunk) {
    lanes = add_bytes(lanes, lead_lanes<1>(p));
  }
  counted += sum_bytes(lanes);
  if (p != end) {
    const auto rest = static_cast<unsigned>(end - p);
    counted += count_ones(top_bits(leads_of(load_chunk(end - chunk))) >> (chunk - rest));
  }
  return counted;
}
