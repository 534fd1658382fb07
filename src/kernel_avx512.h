// SPDX-License-Identifier: MIT OR Apache-2.0
// The AVX-512 kernel: 64-byte registers, comparisons into bit masks, and
// masked loads, which read only the lanes their mask allows: the last part
// of a text, or all of a short one, is read without a byte past its end.
// Its register operations; its proving and counting verbs are its own (below),
// the rest of its group verbs kernel_vector.h's, the loops driver.h's. Every function here is
// compiled for AVX-512 F, BW, CD, DQ and VL (a target attribute: x86-64-v4), and runs only where
// the CPU has them. The kernel's own operations need only F and BW, but clang 14 fails to compile
// ("Cannot select" a 512-bit compare of 64-bit lanes) the word loops of the walk that it vectorizes
// under F and BW alone.
#ifndef UTF8TEXT_KERNEL_AVX512_H
#define UTF8TEXT_KERNEL_AVX512_H

#include <immintrin.h>

#include "text.h"

#if defined(__clang__)
#pragma clang attribute push(                                                      \
    __attribute__((target("avx512f,avx512bw,avx512cd,avx512dq,avx512vl,popcnt"))), \
    apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512cd,avx512dq,avx512vl,popcnt")
#endif

namespace utf8text {
namespace {
namespace avx512 {

using reg = __m512i;
using lanes = __mmask64;
constexpr kernel id = kernel::avx512;
constexpr geometry::kernel_sizes sizes = geometry::avx512;
constexpr size_t chunk = sizes.chunk;
constexpr size_t group = sizes.group;
constexpr bool masked_loads = true;

inline reg load(const byte *p) { return _mm512_loadu_si512(p); }
inline reg zeros() { return _mm512_setzero_si512(); }
inline reg splat(byte b) { return _mm512_set1_epi8(static_cast<char>(b)); }
inline reg max(reg a, reg b) { return _mm512_max_epu8(a, b); }
inline reg sub_sat(reg a, reg b) { return _mm512_subs_epu8(a, b); }
inline lanes gt(reg a, reg b) { return _mm512_cmpgt_epi8_mask(a, b); }
inline lanes lt(reg a, reg b) { return _mm512_cmplt_epi8_mask(a, b); }
inline lanes eq(reg a, reg b) { return _mm512_cmpeq_epi8_mask(a, b); }
inline lanes positive(reg a) { return _mm512_test_epi8_mask(a, a); }
inline lanes same(lanes m, lanes n) { return ~(m ^ n); }
inline reg blend(lanes m, reg a, reg b) { return _mm512_mask_blend_epi8(m, b, a); }
inline size_t first_lane(lanes m) { return static_cast<size_t>(__builtin_ctzll(m)); }
inline bool is_ascii(reg v) { return _mm512_movepi8_mask(v) == 0; }
inline bool any(lanes m) { return m != 0; }
inline bool any_at_least(reg v, byte floor) { return _mm512_cmpge_epu8_mask(v, splat(floor)) != 0; }
// Byte shifts work within each 16-byte quarter: the register of before's
// last quarter and cur's first three supplies the n lanes that come before
// each quarter of cur.
template <int n>
inline reg prev(reg before, reg cur) {
  // The zero-masked form: gcc 12 takes the undefined register of the plain
  // one for a value used uninitialised.
  return _mm512_alignr_epi8(cur, _mm512_maskz_alignr_epi64(0xFF, cur, before, 6), 16 - n);
}
inline lanes lanes_from(ptrdiff_t first) {
  if (first >= 64) return 0;
  // The lanes below first, taken away from all; no bit is shifted out.
  return ~((lanes{1} << (first < 0 ? 0 : first)) - 1);
}
inline reg ending_with(uint32_t word) {
  return _mm512_maskz_set1_epi32(0x8000, static_cast<int>(word));
}
// A tally counts in each lane: -1 in the lanes of m, subtracted.
inline reg tally(reg t, lanes m) { return _mm512_sub_epi8(t, _mm512_movm_epi8(m)); }
inline size_t sum_tally(reg t) {
  // Eight sums of up to eight bytes, added up by halves (the zero-masked
  // extract, as above).
  const reg sums = _mm512_sad_epu8(t, zeros());
  const __m256i half = _mm256_add_epi64(_mm512_maskz_extracti64x4_epi64(0xF, sums, 0),
                                        _mm512_maskz_extracti64x4_epi64(0xF, sums, 1));
  const __m128i quarter =
      _mm_add_epi64(_mm256_castsi256_si128(half), _mm256_extracti128_si256(half, 1));
  return static_cast<size_t>(_mm_cvtsi128_si64(quarter) + _mm_extract_epi64(quarter, 1));
}
// The first n lanes (1 to 64) from p; the others are zeros and not read.
inline reg load_first(const byte *p, size_t n) {
  return _mm512_maskz_loadu_epi8(~lanes{0} >> (64 - n), p);
}

#include "kernel_vector.h"

// ---- Proving a block: faults as flags in registers.
//
// A block is proven with plain vector logic, the faults of all its chunks
// gathered in two registers and judged once at its end, and the block
// sorted once by its largest byte into the rules it needs. The flags:
//   bit 7 of a byte    a continuation byte is wanted there and missing, or
//                      stands there and is not wanted (too short, too long)
//   a zero byte        C0 or C1 there, or the byte after E0, ED, F0 or F4
//                      there, out of the range that lead narrows it to
// Bytes above F4 are looked for in the block's largest byte.
struct flags {
  reg bit7;
  reg zero;
};
inline flags no_flags() { return {zeros(), splat(0xFF)}; }

// The truth table of a bitwise function of three registers, for
// vpternlog: its operands as the bit patterns a, b and c.
constexpr uint8_t ta = 0xF0, tb = 0xCC, tc = 0xAA;
template <uint8_t table>
inline reg logic(reg a, reg b, reg c) {
  return _mm512_ternarylogic_epi32(a, b, c, table);
}
inline reg min(reg a, reg b) { return _mm512_min_epu8(a, b); }

// Bit 7 of sub_sat(v, splat(floor - 80)): v at floor or above, for a floor
// of 80 or more.
inline reg at_least(reg v, byte floor) {
  return sub_sat(v, splat(static_cast<byte>(floor - rules::first_continuation)));
}
// A zero byte where `before` is `lead` and `narrowed` is zero.
inline reg after_lead(reg before, byte lead, reg narrowed) {
  return logic<(ta ^ tb) | tc>(before, splat(lead), narrowed);
}
// A zero byte where the byte before cur is the lead of `r` and cur lies
// below its range, where sub_sat(cur, low - 1) is zero (the lead's overlong
// forms); or above it, where sub_sat(high + 1, cur) is (surrogates, above
// U+10FFFF).
inline reg below_range(reg before1, reg cur, rules::narrowed_second r) {
  return after_lead(before1, r.lead, sub_sat(cur, splat(static_cast<byte>(r.low - 1))));
}
inline reg above_range(reg before1, reg cur, rules::narrowed_second r) {
  return after_lead(before1, r.lead, sub_sat(splat(static_cast<byte>(r.high + 1)), cur));
}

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

// Gathers the faults of the chunk `cur` into f, given the bytes before it.
// `three` and `four`: leads of three and of four bytes may be among these
// bytes and the context before them; `surrogates` and `too_large`: ED, F4
// may be. The rules for leads that are absent are left out.
template <bool three, bool surrogates, bool four, bool too_large, class Before>
inline void gather(flags &f, reg cur, const Before &before) {
  const reg before1 = before.template back<1>();
  // Bit 7: a lead of 2 or more bytes (C0 up) stands 1 before, of 3 or more
  // (E0 up) 2 before, or of 4 (F0 up) 3 before: a continuation byte is
  // wanted here.
  reg wanted = at_least(before1, rules::last_continuation + 1);
  if constexpr (three || four) {
    wanted = wanted | at_least(before.template back<2>(), rules::last_two_byte_lead + 1);
  }
  if constexpr (four) {
    wanted = wanted | at_least(before.template back<3>(), rules::last_three_byte_lead + 1);
  }
  // Bit 7 of cur ^ sub_sat(cur, 40): a byte from 80 up but not from C0 up,
  // a continuation byte (the second has bit 7 only where the first has).
  // A fault where that differs from wanted.
  const reg lead = at_least(cur, rules::last_continuation + 1);
  f.bit7 = f.bit7 | logic<ta ^ tb ^ tc>(wanted, cur, lead);
  // C0 and C1, overlong wherever they stand: C0 with bit 0 left out.
  static_assert(rules::last_overlong_lead == ((rules::last_continuation + 1) | 1));
  reg zero = logic<(ta ^ tb) & tc>(cur, splat(rules::last_continuation + 1), splat(0xFE));
  if constexpr (three) zero = min(zero, below_range(before1, cur, rules::overlong_three));
  if constexpr (surrogates) zero = min(zero, above_range(before1, cur, rules::surrogate));
  if constexpr (four) zero = min(zero, below_range(before1, cur, rules::overlong_four));
  if constexpr (too_large) zero = min(zero, above_range(before1, cur, rules::too_large));
  f.zero = min(f.zero, zero);
}

// The lanes the flags mark faulty: bit 7, or a zero byte, which the
// saturated 80 - zero turns into bit 7 too.
inline lanes faulty(const flags &f) {
  return _mm512_movepi8_mask(f.bit7 | sub_sat(splat(rules::first_continuation), f.zero));
}

constexpr size_t block_chunks = sizes.block / chunk;

// The first chunk of a block after the last chunk before it; each other
// after the bytes before it in the block, read again.
template <bool three, bool surrogates, bool four, bool too_large>
inline bool block_flags_clear(reg before, const byte *p, const reg (&c)[block_chunks]) {
  flags f = no_flags();
  gather<three, surrogates, four, too_large>(f, c[0], shifted{before, c[0]});
#pragma GCC unroll 8
  for (size_t k = 1; k < block_chunks; ++k) {
    gather<three, surrogates, four, too_large>(f, c[k], reread{p + k * chunk});
  }
  return !any(faulty(f));
}

inline bool block_valid(carry &state, const byte *p) {
  reg c[block_chunks];
#pragma GCC unroll 8
  for (size_t k = 0; k < block_chunks; ++k) c[k] = load(p + k * chunk);
  // Sorted by the largest byte of the block and of the chunk before it,
  // which stands for the context bytes it ends with: none for ASCII after
  // ASCII; above F4 a fault; else the rules of the leads at or below it,
  // and where there are leads of four bytes, those of three bytes only
  // where E0-EF are among the bytes too.
  reg top = state.last;
#pragma GCC unroll 8
  for (size_t k = 0; k < block_chunks; ++k) top = max(top, c[k]);
  if (!is_ascii(top)) {
    bool clear;
    if (!any_at_least(top, rules::last_two_byte_lead + 1)) {
      clear = block_flags_clear<false, false, false, false>(state.last, p, c);
    } else if (!any_at_least(top, rules::surrogate.lead)) {
      clear = block_flags_clear<true, false, false, false>(state.last, p, c);
    } else if (!any_at_least(top, rules::last_three_byte_lead + 1)) {
      clear = block_flags_clear<true, true, false, false>(state.last, p, c);
    } else if (any_at_least(top, rules::last_lead + 1)) {
      clear = false;
    } else {
      // XOR with 10 moves E0-EF to F0-FF and F0-F4 to E0-E4: from F0 on
      // then, there is a three-byte lead.
      const reg swap = splat(0x10);
      reg swapped = state.last ^ swap;
#pragma GCC unroll 8
      for (size_t k = 0; k < block_chunks; ++k) swapped = max(swapped, c[k] ^ swap);
      const bool threes = any_at_least(swapped, rules::last_three_byte_lead + 1);
      const bool large = any_at_least(top, rules::too_large.lead);
      if (threes) {
        clear = large ? block_flags_clear<true, true, true, true>(state.last, p, c)
                      : block_flags_clear<true, true, true, false>(state.last, p, c);
      } else {
        clear = large ? block_flags_clear<false, false, true, true>(state.last, p, c)
                      : block_flags_clear<false, false, true, false>(state.last, p, c);
      }
    }
    if (!clear) return false;
  }
  state.last = c[block_chunks - 1];
  return true;
}

// The lanes of cur that break a rule, by every rule, given the chunk before.
inline lanes every_fault(reg before, reg cur) {
  flags f = no_flags();
  gather<true, true, true, true>(f, cur, shifted{before, cur});
  return faulty(f) | _mm512_cmpgt_epu8_mask(cur, splat(rules::last_lead));
}

// The offset of the first byte of the block at p that breaks a rule, given
// the state before it, a chunk at a time; 0 where there is none (the check
// then starts at the block).
inline size_t first_fault(const carry &state, const byte *p) {
  reg before = state.last;
  for (size_t k = 0; k < block_chunks; ++k) {
    const reg c = load(p + k * chunk);
    const lanes faults = every_fault(before, c);
    if (any(faults)) return k * chunk + first_lane(faults);
    before = c;
  }
  return 0;
}

// The last part [p, end), shorter than a block, as chunks from p: whole
// chunks, then the rest as a masked load, zeros after it, or where there
// is no rest, a chunk of zeros. visit(before, c, below) sees each chunk c
// after the chunk before it, with the lanes that hold bytes of the text
// (`below`). Bytes before `proven` are left out: zeros stand for them in
// the context. The zeros after the end are a chunk's worth of the 0 byte:
// a lead among the last bytes that asks for more than there are meets them.
template <class Visit>
inline void visit_rest(const byte *proven, const byte *p, const byte *end, Visit visit) {
  reg before = ending_with(context_before(proven, p));
  const byte *q = p;
  for (; end - q >= static_cast<ptrdiff_t>(chunk); q += chunk) {
    const reg c = load(q);
    visit(before, c, lanes_from(0));
    before = c;
  }
  const auto rest = static_cast<size_t>(end - q);
  visit(before, rest == 0 ? zeros() : load_first(q, rest),
        ~lanes_from(static_cast<ptrdiff_t>(rest)));
}

inline bool last_valid(const byte *, const byte *proven, const byte *p, const byte *end) {
  // Every rule, F5-FF too, up to and over the zeros after the end: a
  // character cut short there misses its continuation bytes (before
  // `proven`, zeros stand for bytes rejected already).
  flags f = no_flags();
  reg top = zeros();
  visit_rest(proven, p, end, [&](reg before, reg c, lanes) {
    gather<true, true, true, true>(f, c, shifted{before, c});
    top = max(top, c);
  });
  // Bit 7 also where the largest byte is above F4.
  f.bit7 = f.bit7 | at_least(top, rules::last_lead + 1);
  return !any(faulty(f));
}

// ---- Counting: lead bytes as ones in the lanes of a register, summed.

// The lead (non-continuation) bytes of the chunk at p, as a mask.
inline lanes lead_lanes(const byte *p) { return leads_of(load(p)); }
inline size_t popcount(lanes m) { return static_cast<size_t>(__builtin_popcountll(m)); }

// Counts the lead bytes of up to `groups` whole groups from p, and stops
// before a group with none; sets `groups` to the number counted.
//
[[gnu::noinline]] inline size_t group_leads(const byte *p, size_t &groups) {
  size_t counted = 0;
  size_t done = 0;
  for (; done < groups; ++done) {
    size_t in_group = 0;
#pragma GCC unroll 2
    for (size_t k = 0; k < chunks; ++k)
      in_group += popcount(lead_lanes(p + done * group + k * chunk));
    if (in_group == 0) break;
    counted += in_group;
  }
  groups = done;
  return counted;
}

inline size_t last_leads(const byte *, const byte *p, const byte *end) {
  size_t counted = 0;
  visit_rest(p, p, end, [&](reg, reg c, lanes below) { counted += popcount(leads_of(c) & below); });
  return counted;
}

#include "driver.h"

}  // namespace avx512
}  // namespace
}  // namespace utf8text

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
