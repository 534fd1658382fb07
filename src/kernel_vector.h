// SPDX-License-Identifier: MIT OR Apache-2.0
// The group verbs of the vector kernels, written once over the register
// operations of the kernel header that includes this file inside its own
// namespace (kernel_sse2.h, kernel_avx2.h, kernel_avx512.h), so that each
// kernel's copy is compiled for its own instruction set. No include guard:
// each kernel includes it once, and driver.h after it.
//
// The verbs the driver calls (block_valid, last_valid, group_leads,
// last_leads) are templates here, for a kernel whose proving block is its
// group: a kernel that defines its own, as plain functions with the same
// parameters between this file and driver.h, has its own called, since a
// call prefers a function to a template. first_fault serves every block.
//
// The including namespace defines `reg` (a register of `chunk` bytes),
// `lanes` (a set of lanes: a register of 0 and -1 bytes, or a bit mask),
// which |, & and ^ combine and ~ inverts, its `chunk` and `group`, and:
//   load(p), zeros(), splat(b);
//   max(a, b), sub_sat(a, b) (unsigned bytes);
//   gt(a, b), lt(a, b) (signed bytes), eq(a, b): lanes; positive(a): the
//     lanes above 0, for bytes below 80;
//   blend(m, a, b): a in the lanes of m, b elsewhere; blend_top(v, m, n):
//     the lanes of m where bit 7 of v is set, of n elsewhere, and
//     blends_by_top_bit, whether that is one instruction;
//   any(m); first_lane(m), of a set that is not empty; is_ascii(v);
//   any_at_least(v, floor) for a floor of 80 or more;
//   prev<n>(before, cur): the byte n lanes (1 to 3) before each lane of
//     cur, the first n taken from the end of `before`;
//   lanes_from(first): the lanes at index `first` and after (any integer);
//   ending_with(word): the word's four bytes in the last four lanes;
//   tally(t, m): t with 1 added in the lanes of m; sum_tally(t): its sum;
//   load_first(p, n): the first n lanes from p (n from 1 to chunk), zeros
//     after, reading no other byte; masked_loads tells whether that is one
//     instruction, which the last part then uses instead of reading back.

constexpr size_t chunks = group / chunk;
static_assert(chunks * chunk == group && geometry::context < chunk);

// The last chunk proven: a lead among its last bytes asks for continuation
// bytes in the next group, and E0, ED, F0 and F4 narrow the byte after them.
struct carry {
  reg last;
};
inline carry no_carry() { return {zeros()}; }

// The bytes n lanes before each lane of a chunk, for n from 1 to 3: from
// the chunk before it in a register (`shifted`), or read again from the
// text a few bytes back, where the chunk has bytes of the same block
// before it (`reread`: a lead up to 3 bytes back still rules these bytes).
struct shifted {
  reg before, cur;
  template <int n>
  reg back() const {
    return prev<n>(before, cur);
  }
};
struct reread {
  const byte *at;
  template <int n>
  reg back() const {
    return load(at - n);
  }
};
// The bytes before `cur`, chunk k (1 or more) of those read from p, given
// `before`, the chunk read before it: read again, a load each, in place of
// the shifts that would build them from `before` (at most four operations
// for the three). Under AddressSanitizer, which checks each of those
// loads, they are shifted in, and where `cur` lies is not computed at all.
inline auto bytes_before(const byte *p, size_t k, reg before, reg cur) {
  if constexpr (address_sanitizer) {
    return shifted{before, cur};
  } else {
    return reread{p + k * chunk};
  }
}

// Too short and too long: where bit 7 of `wanted` says a continuation byte
// must stand, any byte above BF (C0 up, or ASCII) is a fault; elsewhere any
// byte from 80 to C1 is (80-BF, and C0 and C1, which never occur). Signed
// comparisons. A kernel that blends by bit 7 picks one of the two
// comparisons; SSE2, which blends by and-or, compares with a bound that is
// BF or C1 as a continuation byte must stand or not: with a constant
// difference of the two, that blend is two operations.
inline lanes length_faults(reg wanted, reg cur) {
  if constexpr (blends_by_top_bit) {
    return blend_top(wanted, gt(cur, splat(rules::last_continuation)),
                     lt(cur, splat(rules::last_overlong_lead + 1)));
  } else {
    const lanes must_continue = lt(wanted, zeros());
    const reg bound =
        blend(must_continue, splat(rules::last_continuation), splat(rules::last_overlong_lead));
    // The lanes where the byte lies above the bound exactly where a
    // continuation byte must stand.
    return ~(gt(cur, bound) ^ must_continue);
  }
}

// The faults of the chunk `cur` against the rules, as lanes, given the bytes
// before it. `three` and `four` say whether leads of three and of four
// bytes (E0-EF, F0-F4) may be among these bytes and the context before
// them, which a sort of a group may have ruled out: the rules for bytes
// that are absent are left out. F5-FF, too large wherever they stand, are
// looked for apart, in the largest byte of a group. Signed comparisons:
// 80-BF are -128..-65.
template <bool three, bool four, class Before>
inline lanes chunk_faults(const Before &before, reg cur) {
  const reg before1 = before.template back<1>();
  // A byte must be a continuation byte exactly where a lead of 2 or more
  // bytes (C0 up) stands 1 before it, of 3 or more (E0 up) 2 before, or of
  // 4 (F0 up) 3 before: there bit 7 of the saturated difference is set.
  reg wanted = sub_sat(before1, splat(rules::first_two_byte_lead - rules::first_continuation));
  if constexpr (three || four) {
    wanted = wanted | sub_sat(before.template back<2>(),
                              splat(rules::first_three_byte_lead - rules::first_continuation));
  }
  if constexpr (four) {
    wanted = wanted | sub_sat(before.template back<3>(),
                              splat(rules::first_four_byte_lead - rules::first_continuation));
  }
  lanes faults = length_faults(wanted, cur);
  if constexpr (three) {
    // Overlong (E0 80-9F) and surrogate (ED A0-BF): below A0 the byte is a
    // fault after E0, from A0 on after ED.
    static_assert(rules::surrogate.high + 1 == rules::overlong_three.low);
    const reg faulty_lead = blend(lt(cur, splat(rules::overlong_three.low)),
                                  splat(rules::overlong_three.lead), splat(rules::surrogate.lead));
    faults = faults | eq(before1, faulty_lead);
  }
  if constexpr (four) {
    // Overlong (F0 80-8F) and too large (F4 90-BF, F5-FF): below 90 the
    // byte is a fault after F0, from 90 on after F4.
    static_assert(rules::too_large.high + 1 == rules::overlong_four.low);
    const reg faulty_lead = blend(lt(cur, splat(rules::overlong_four.low)),
                                  splat(rules::overlong_four.lead), splat(rules::too_large.lead));
    faults = faults | eq(before1, faulty_lead);
  }
  return faults;
}

// The faults of the chunk `cur` by every rule: those of chunk_faults, and
// F5-FF, too large wherever they stand.
inline lanes every_fault(reg before, reg cur) {
  return chunk_faults<true, true>(shifted{before, cur}, cur) |
         positive(sub_sat(cur, splat(rules::last_lead)));
}

// The faults of the group at p, loaded as c, given `before`, the chunk
// before it: each chunk checked after the bytes before it.
template <bool three, bool four>
inline lanes group_faults(reg before, const reg (&c)[chunks], const byte *p) {
  lanes faults = chunk_faults<three, four>(shifted{before, c[0]}, c[0]);
#pragma GCC unroll 4
  for (size_t k = 1; k < chunks; ++k) {
    faults = faults | chunk_faults<three, four>(bytes_before(p, k, c[k - 1], c[k]), c[k]);
  }
  return faults;
}

// The bit that tells the leads of three bytes from those of four: XOR
// with it swaps E0-EF and F0-FF, so that a group's largest byte after it
// tells whether three-byte leads are among its bytes.
constexpr byte swap_bit = rules::first_four_byte_lead ^ rules::first_three_byte_lead;
static_assert(swap_bit == 0x10);

inline bool group_valid(carry &state, const byte *p) {
  reg c[chunks];
#pragma GCC unroll 4
  for (size_t k = 0; k < chunks; ++k) c[k] = load(p + k * chunk);
  // Sorted by the largest byte of the group and of the chunk before it,
  // which stands for the context bytes it ends with, into the rules its
  // bytes can need: none for ASCII after ASCII, structure alone below E0,
  // three-byte rules below F0, else four-byte rules, and three-byte ones
  // too where E0-EF are among the bytes.
  reg top = state.last;
#pragma GCC unroll 4
  for (size_t k = 0; k < chunks; ++k) top = max(top, c[k]);
  if (!is_ascii(top)) {
    lanes faults;
    if (!any_at_least(top, rules::first_three_byte_lead)) {
      faults = group_faults<false, false>(state.last, c, p);
    } else if (!any_at_least(top, rules::first_four_byte_lead)) {
      faults = group_faults<true, false>(state.last, c, p);
    } else {
      // XOR with 10 swaps the two top sixteens: E0-EF to F0-FF, F0-F4 to
      // E0-E4 and F5-FF to E5-EF. Below E5 then, there is no three-byte
      // lead and no byte above F4.
      constexpr byte first_swapped_three_or_too_large = (rules::last_lead ^ swap_bit) + 1;
      static_assert(first_swapped_three_or_too_large == 0xE5);
      const reg swap = splat(swap_bit);
      reg swapped = state.last ^ swap;
#pragma GCC unroll 4
      for (size_t k = 0; k < chunks; ++k) swapped = max(swapped, c[k] ^ swap);
      if (!any_at_least(swapped, first_swapped_three_or_too_large)) {
        faults = group_faults<false, true>(state.last, c, p);
      } else {
        if (any_at_least(top, static_cast<byte>(rules::last_lead + 1))) return false;
        faults = group_faults<true, true>(state.last, c, p);
      }
    }
    if (any(faults)) return false;
  }
  state.last = c[chunks - 1];
  return true;
}

template <size_t proving_block = sizes.block>
inline bool block_valid(carry &state, const byte *p) {
  static_assert(proving_block == group, "a block larger than the group has verbs of its own");
  return group_valid(state, p);
}

// The offset of the first byte of the proving block at p (a group, or the
// kernel's larger block) that breaks a rule, given the state before it, by
// every rule, a chunk at a time. Only a block that block_valid refused
// comes here, by rules that are among these; were there none, 0 would
// still be safe: the check starts at the block.
inline size_t first_fault(const carry &state, const byte *p) {
  reg before = state.last;
  for (size_t k = 0; k < sizes.block / chunk; ++k) {
    const reg c = load(p + k * chunk);
    const lanes faults = every_fault(before, c);
    if (any(faults)) return k * chunk + first_lane(faults);
    before = c;
  }
  return 0;
}
// After a fault, the per-character check goes on for a chunk, or for a
// group where the proving block is larger (it is judged whole, and a
// restart after each chunk of garbage would pay for it each time): through
// garbage it keeps going, and one fault in good text costs a few
// characters.
constexpr size_t after_fault = sizes.block == group ? chunk : group;

// The last part [p, end), at most longest_last_part bytes (for counting,
// at most 255), as chunks from p: whole chunks, then the rest as a masked
// load where the kernel has them, else as the chunk that ends at end, read
// back where it lies in the text, or, in a text shorter than a chunk,
// copied into a register of zeros. visit(before, c, from, below) sees
// each chunk c after the chunk before it, with the lanes whose faults it
// judges (`from`: all but those before p) and those that hold bytes of the
// text (`below`). Bytes before `proven` are left out: zeros stand for them,
// in the context and in a chunk read back.
// Short texts of every script meet this part, so it takes no branch on the
// bytes themselves.
template <class Visit>
inline void visit_last(const byte *begin, const byte *proven, const byte *p, const byte *end,
                       Visit visit) {
  reg before = ending_with(context_before(proven, p));
  const byte *q = p;
  for (; end - q >= static_cast<ptrdiff_t>(chunk); q += chunk) {
    const reg c = load(q);
    visit(before, c, lanes_from(0), lanes_from(0));
    before = c;
  }
  const auto rest = end - q;
  if (rest == 0) {
    // Nothing left.
  } else if (masked_loads || end - begin < static_cast<ptrdiff_t>(chunk)) {
    visit(before, load_first(q, static_cast<size_t>(rest)), lanes_from(0), ~lanes_from(rest));
  } else {
    const byte *const s = end - chunk;
    reg c = load(s);
    if (proven > s) c = blend(lanes_from(proven - s), c, zeros());
    visit(ending_with(context_before(proven, s)), c, lanes_from(q - s), lanes_from(0));
  }
}

// Whether [p, end), more than a chunk, and the context before it are all
// ASCII: its whole chunks, and the chunk that ends at end, read back.
inline bool ascii_part(const byte *proven, const byte *p, const byte *end) {
  reg top = ending_with(context_before(proven, p));
  for (const byte *q = p; end - q >= static_cast<ptrdiff_t>(chunk); q += chunk) {
    top = max(top, load(q));
  }
  return is_ascii(max(top, load(end - chunk)));
}

template <class = void>
inline bool last_valid(const byte *begin, const byte *proven, const byte *p, const byte *end) {
  // A lead among the last bytes that asks for more than there are: a
  // character cut short by the end (or, before `proven`, a byte rejected
  // already, which only sends this part to the per-character check).
  if (start_of_unfinished(proven, end) != end) return false;
  // A part of more than two chunks is looked at whole first: ASCII, with
  // the context before it, keeps the rules. Shorter ones, which short texts
  // of every script meet, take no branch on their bytes.
  if (end - p > static_cast<ptrdiff_t>(2 * chunk) && ascii_part(proven, p, end)) return true;
  lanes faults = ~lanes_from(0);
  visit_last(begin, proven, p, end, [&](reg before, reg c, lanes from, lanes) {
    // Every rule, F5-FF too; lanes past the end are zeros, which keep them.
    // The bytes before p that a chunk read back holds are proven, or
    // rejected already, which only sends this part to the per-character
    // check.
    faults = faults | (every_fault(before, c) & from);
  });
  return !any(faults);
}

// Lanes of lead (non-continuation) bytes: a lead compares greater than BF.
inline lanes leads_of(reg v) { return gt(v, splat(rules::last_continuation)); }

// Lanes count at most `chunks` leads a group each: a batch of this many
// groups fits a byte before the lanes are summed.
constexpr size_t lead_batch = UINT8_MAX / chunks;

// The number of lanes set in a group's lanes.
inline size_t count(const lanes (&m)[chunks]) {
  reg lanes_tally = zeros();
  for (const lanes &set : m) lanes_tally = tally(lanes_tally, set);
  return sum_tally(lanes_tally);
}

// Counts the lead bytes of up to `groups` whole groups from p, and stops
// before a group with none; sets `groups` to the number counted.
template <class = void>
inline size_t group_leads(const byte *p, size_t &groups) {
  size_t counted = 0;
  size_t done = 0;
  while (done < groups) {
    const size_t batch_end = groups - done < lead_batch ? groups : done + lead_batch;
    reg lanes_tally = zeros();
    for (; done < batch_end; ++done) {
      lanes leads[chunks];
#pragma GCC unroll 4
      for (size_t k = 0; k < chunks; ++k) leads[k] = leads_of(load(p + done * group + k * chunk));
      lanes any_lead = leads[0];
#pragma GCC unroll 4
      for (size_t k = 1; k < chunks; ++k) any_lead = any_lead | leads[k];
      if (!any(any_lead)) break;
      for (const lanes &set : leads) lanes_tally = tally(lanes_tally, set);
    }
    counted += sum_tally(lanes_tally);
    if (done < batch_end) break;
  }
  groups = done;
  return counted;
}

// The lead bytes of a whole text [p, end) from a lead, where the kernel
// can tell that each starts one character: not here.
template <class = void>
inline size_t text_leads(const byte *, const byte *) {
  return no_count;
}

template <class = void>
inline size_t last_leads(const byte *begin, const byte *p, const byte *end) {
  reg lanes_tally = zeros();
  visit_last(begin, p, p, end, [&](reg, reg c, lanes from, lanes below) {
    lanes_tally = tally(lanes_tally, leads_of(c) & from & below);
  });
  return sum_tally(lanes_tally);
}
