// SPDX-License-Identifier: MIT OR Apache-2.0
// The group verbs of the vector kernels, written once over the register
// operations of the kernel header that includes this file inside its own
// namespace (kernel_sse2.h, kernel_avx2.h, kernel_avx512.h), so that each
// kernel's copy is compiled for its own instruction set. No include guard:
// each kernel includes it once.
//
// The including namespace defines `reg` (a register of `chunk` bytes),
// `lanes` (a set of lanes: a register of 0 and -1 bytes, or a bit mask),
// which |, & and ^ combine and ~ inverts, its `chunk` and `group`, and:
//   load(p), zeros(), splat(b);
//   max(a, b), sub_sat(a, b) (unsigned bytes);
//   gt(a, b), lt(a, b) (signed bytes), eq(a, b), nonzero(a): lanes;
//   blend(m, a, b): a in the lanes of m, b elsewhere;
//   any(m); any_at_least(v, floor) for a floor of 80 or more;
//   prev<n>(before, cur): the byte n lanes (1 to 3) before each lane of
//     cur, the first n taken from the end of `before`;
//   lanes_from(first): the lanes at index `first` and after (any integer);
//   ending_with(word): the word's four bytes in the last four lanes;
//   count(m[]): the number of lanes set in a group's lanes;
//   masked_loads, and where it is true, load_first(p, n): the first n lanes
//     from p (n from 1 to chunk), zeros after, reading no other byte.

constexpr size_t chunks = group / chunk;
static_assert(chunks * chunk == group && geometry::context < chunk);

// The last chunk proven: a lead among its last bytes asks for continuation
// bytes in the next group, and E0, ED, F0 and F4 narrow the byte after them.
struct carry {
  reg last;
};
inline carry no_carry() { return {zeros()}; }

// The faults of the chunk `cur` against the rules, as lanes, given the chunk
// `before` it. `three` and `four` say whether leads of three and of four
// bytes (E0-EF, F0-FF) may be among these bytes and the context before
// them, which a sort of a group may have ruled out: the rules for bytes
// that are absent are left out. Signed comparisons: 80-BF are -128..-65.
template <bool three, bool four>
inline lanes chunk_faults(reg before, reg cur) {
  const reg before1 = prev<1>(before, cur);
  // A byte must be a continuation byte exactly where a lead of 2 or more
  // bytes (C0 up) stands 1 before it, of 3 or more (E0 up) 2 before, or of
  // 4 (F0 up) 3 before: there the saturated difference is not zero.
  reg wanted = sub_sat(before1, splat(rules::last_continuation));
  if constexpr (three || four) {
    wanted = wanted | sub_sat(prev<2>(before, cur), splat(rules::last_two_byte_lead));
  }
  if constexpr (four) {
    wanted = wanted | sub_sat(prev<3>(before, cur), splat(rules::last_three_byte_lead));
  }
  const lanes must_continue = nonzero(wanted);
  // Too short and too long: where a continuation byte must stand, any byte
  // above BF is a fault; elsewhere any byte up to C1 is (80-BF, and C0 and
  // C1, which never occur). Faults are the lanes where the byte lies above
  // the bound exactly where a continuation byte must stand.
  const reg bound =
      blend(must_continue, splat(rules::last_continuation), splat(rules::last_overlong_lead));
  lanes faults = ~(gt(cur, bound) ^ must_continue);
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
    faults = faults | eq(before1, faulty_lead) | nonzero(sub_sat(cur, splat(rules::last_lead)));
  }
  return faults;
}

// The faults of a group's chunks, each checked after the one before it.
template <bool three, bool four>
inline lanes group_faults(reg before, const reg (&c)[chunks]) {
  lanes faults = chunk_faults<three, four>(before, c[0]);
#pragma GCC unroll 4
  for (size_t k = 1; k < chunks; ++k) faults = faults | chunk_faults<three, four>(c[k - 1], c[k]);
  return faults;
}

inline bool group_valid(carry &state, const byte *p) {
  reg c[chunks];
#pragma GCC unroll 4
  for (size_t k = 0; k < chunks; ++k) c[k] = load(p + k * chunk);
  // Sorted by the largest byte of the group and of the context before it,
  // into the rules its bytes can need: none for ASCII, structure alone
  // below E0, three-byte rules below F0, else all.
  reg top = prev<geometry::context>(state.last, zeros());
#pragma GCC unroll 4
  for (size_t k = 0; k < chunks; ++k) top = max(top, c[k]);
  if (any_at_least(top, 0x80)) {
    lanes faults;
    if (!any_at_least(top, 0xE0)) {
      faults = group_faults<false, false>(state.last, c);
    } else if (!any_at_least(top, 0xF0)) {
      faults = group_faults<true, false>(state.last, c);
    } else {
      faults = group_faults<true, true>(state.last, c);
    }
    if (any(faults)) return false;
  }
  state.last = c[chunks - 1];
  return true;
}

// The last part [p, end) as a group of chunks, with the index of p's lane
// and of the lane after the end, and the context before the first chunk.
// Bytes before `proven` are left out: zeros stand for them.
struct last_part {
  reg before;
  reg c[chunks];
  ptrdiff_t first;
  ptrdiff_t end;
};
inline bool read_last(const byte *begin, const byte *proven, const byte *p, const byte *end,
                      last_part &part) {
  if constexpr (masked_loads) {
    // From p, one masked load a chunk: the lanes at and past end are zeros.
    (void)begin;
    const ptrdiff_t n = end - p;
    part.before = ending_with(context_before(proven, p));
    part.first = 0;
    part.end = n;
#pragma GCC unroll 4
    for (size_t k = 0; k < chunks; ++k) {
      const ptrdiff_t left = n - static_cast<ptrdiff_t>(k * chunk);
      part.c[k] = left <= 0 ? zeros()
                  : left >= static_cast<ptrdiff_t>(chunk)
                      ? load(p + k * chunk)
                      : load_first(p + k * chunk, static_cast<size_t>(left));
    }
    return true;
  } else {
    // The group that ends at end, read back where it lies in the text.
    if (end - begin < static_cast<ptrdiff_t>(group)) return false;
    const byte *const s = end - group;
    part.before = ending_with(context_before(proven, s));
    part.first = p - s;
    part.end = static_cast<ptrdiff_t>(group);
    const ptrdiff_t from_proven = proven - s;
#pragma GCC unroll 4
    for (size_t k = 0; k < chunks; ++k) {
      const reg c = load(s + k * chunk);
      part.c[k] = blend(lanes_from(from_proven - static_cast<ptrdiff_t>(k * chunk)), c, zeros());
    }
    return true;
  }
}

inline bool last_valid(const byte *begin, const byte *proven, const byte *p, const byte *end) {
  last_part part;
  if (!read_last(begin, proven, p, end, part)) return false;
  lanes faults = chunk_faults<true, true>(part.before, part.c[0]) & lanes_from(part.first);
#pragma GCC unroll 4
  for (size_t k = 1; k < chunks; ++k) {
    faults = faults | (chunk_faults<true, true>(part.c[k - 1], part.c[k]) &
                       lanes_from(part.first - static_cast<ptrdiff_t>(k * chunk)));
  }
  // Zeros after the last chunk show a character cut short by the end.
  faults = faults | chunk_faults<true, true>(part.c[chunks - 1], zeros());
  return !any(faults);
}

// Lanes of lead (non-continuation) bytes: a lead compares greater than BF.
inline lanes leads_of(reg v) { return gt(v, splat(rules::last_continuation)); }

inline size_t group_leads(const byte *p) {
  lanes leads[chunks];
#pragma GCC unroll 4
  for (size_t k = 0; k < chunks; ++k) leads[k] = leads_of(load(p + k * chunk));
  return count(leads);
}

inline size_t last_leads(const byte *begin, const byte *p, const byte *end) {
  last_part part;
  if (!read_last(begin, p, p, end, part)) return no_count;
  lanes leads[chunks];
#pragma GCC unroll 4
  for (size_t k = 0; k < chunks; ++k) {
    const auto at = static_cast<ptrdiff_t>(k * chunk);
    leads[k] = leads_of(part.c[k]) & lanes_from(part.first - at) & ~lanes_from(part.end - at);
  }
  return count(leads);
}

#include "driver.h"
