// SPDX-License-Identifier: MIT OR Apache-2.0
// The AVX-512 kernel: 64-byte registers, comparisons into bit masks, and
// masked loads, which read only the lanes their mask allows: the last part
// of a text, or all of a short one, is read without a byte past its end.
// Its register operations; its proving and counting verbs are its own
// (below), the rest of its group verbs kernel_vector.h's, the loops
// driver.h's.
#ifndef UTF8TEXT_KERNEL_AVX512_H
#define UTF8TEXT_KERNEL_AVX512_H

#include "cpu.h"

// What the kernel needs, stated once: the CPU features its functions are
// compiled for (tests/kernels.cmake reads this line too); whether the
// compiler targets them all, so that it always runs; and, in cpu_runs(),
// how the CPU is asked for them. Built on x86-64 where it always runs or
// the CPU can be asked, unless UTF8TEXT_PORTABLE, UTF8TEXT_NO_AVX2 or
// UTF8TEXT_NO_AVX512 asks to leave it out. The kernel's own operations
// need only F and BW; CD, DQ and VL make x86-64-v4, because clang 14 fails
// to compile ("Cannot select" a 512-bit compare of 64-bit lanes) the word
// loops of the walk that it vectorizes under F and BW alone. POPCNT counts
// lead bytes; every CPU with these AVX-512 features has it, and x86-64-v4
// targets it too.
#define UTF8TEXT_AVX512_FEATURES "avx512f,avx512bw,avx512cd,avx512dq,avx512vl,popcnt"
#if defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512CD__) && \
    defined(__AVX512DQ__) && defined(__AVX512VL__) && defined(__POPCNT__)
#define UTF8TEXT_AVX512_ALWAYS 1
#else
#define UTF8TEXT_AVX512_ALWAYS 0
#endif
#if !defined(UTF8TEXT_PORTABLE) && !defined(UTF8TEXT_NO_AVX2) && !defined(UTF8TEXT_NO_AVX512) && \
    defined(__SSE2__) && (UTF8TEXT_AVX512_ALWAYS || UTF8TEXT_CAN_ASK_CPU)
#define UTF8TEXT_AVX512_BUILT 1
#else
#define UTF8TEXT_AVX512_BUILT 0
#endif

#if UTF8TEXT_AVX512_BUILT
#include <immintrin.h>

#include "target.h"
#include "text.h"

namespace utf8text {
namespace {
namespace avx512 {

__attribute__((no_sanitize("address", "undefined"))) inline bool cpu_runs() {
#if UTF8TEXT_AVX512_ALWAYS
  return true;
#else
  return cpu_active(x86_cpu_AVX512F) && cpu_active(x86_cpu_AVX512BW) &&
         cpu_active(x86_cpu_AVX512CD) && cpu_active(x86_cpu_AVX512DQ) &&
         cpu_active(x86_cpu_AVX512VL) && cpu_active(x86_cpu_POPCNT);
#endif
}

}  // namespace avx512
}  // namespace
}  // namespace utf8text

UTF8TEXT_TARGET_BEGIN(UTF8TEXT_AVX512_FEATURES)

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
constexpr size_t longest_last_part = sizes.block;

inline reg load(const byte *p) { return _mm512_loadu_si512(p); }
inline reg zeros() { return _mm512_setzero_si512(); }
inline reg splat(byte b) { return _mm512_set1_epi8(static_cast<char>(b)); }
inline reg max(reg a, reg b) { return _mm512_max_epu8(a, b); }
inline reg sub_sat(reg a, reg b) { return _mm512_subs_epu8(a, b); }
inline lanes gt(reg a, reg b) { return _mm512_cmpgt_epi8_mask(a, b); }
inline lanes lt(reg a, reg b) { return _mm512_cmplt_epi8_mask(a, b); }
inline lanes eq(reg a, reg b) { return _mm512_cmpeq_epi8_mask(a, b); }
inline lanes positive(reg a) { return _mm512_test_epi8_mask(a, a); }
inline reg blend(lanes m, reg a, reg b) { return _mm512_mask_blend_epi8(m, b, a); }
// The lanes of a where bit 7 of m is set, of b elsewhere.
constexpr bool blends_by_top_bit = true;
inline lanes blend_top(reg m, lanes a, lanes b) {
  const lanes top = _mm512_movepi8_mask(m);
  return (top & a) | (~top & b);
}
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
inline reg below_range(reg before1, reg cur, rules::raised_floor r) {
  return after_lead(before1, r.lead, sub_sat(cur, splat(static_cast<byte>(r.low - 1))));
}
inline reg above_range(reg before1, reg cur, rules::lowered_ceiling r) {
  return after_lead(before1, r.lead, sub_sat(splat(static_cast<byte>(r.high + 1)), cur));
}
// Both raised floors at once: a zero byte where the byte before cur is E0
// or F0 and cur lies below that lead's floor. The two leads differ in one
// bit only, and each floor is the byte at which cur + lead reaches 180
// (hex): bit 7 of the byte sum is clear just below it. A byte outside 80-BF
// after either lead is a fault of bit 7 already.
inline reg below_floors(reg before1, reg cur) {
  using rules::overlong_four;
  using rules::overlong_three;
  constexpr byte lead_bit = overlong_three.lead ^ overlong_four.lead;
  static_assert(lead_bit == 0x10);
  static_assert(overlong_three.lead + overlong_three.low == 0x180 &&
                overlong_four.lead + overlong_four.low == 0x180);
  const reg either = logic<(ta ^ tb) & tc>(before1, splat(overlong_three.lead),
                                           splat(static_cast<byte>(~lead_bit)));
  return logic<ta | (tb & tc)>(either, _mm512_add_epi8(cur, before1),
                               splat(rules::first_continuation));
}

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
  reg wanted = at_least(before1, rules::first_two_byte_lead);
  if constexpr (three || four) {
    wanted = wanted | at_least(before.template back<2>(), rules::first_three_byte_lead);
  }
  if constexpr (four) {
    wanted = wanted | at_least(before.template back<3>(), rules::first_four_byte_lead);
  }
  // Bit 7 of cur ^ sub_sat(cur, 40): a byte from 80 up but not from C0 up,
  // a continuation byte (the second has bit 7 only where the first has).
  // A fault where that differs from wanted.
  const reg lead = at_least(cur, rules::first_two_byte_lead);
  f.bit7 = f.bit7 | logic<ta ^ tb ^ tc>(wanted, cur, lead);
  // C0 and C1, overlong wherever they stand: C0 with bit 0 left out.
  static_assert(rules::last_overlong_lead == (rules::first_two_byte_lead | 1));
  reg zero = logic<(ta ^ tb) & tc>(cur, splat(rules::first_two_byte_lead), splat(0xFE));
  if constexpr (three && four) {
    zero = min(zero, below_floors(before1, cur));
  } else if constexpr (three) {
    zero = min(zero, below_range(before1, cur, rules::overlong_three));
  } else if constexpr (four) {
    zero = min(zero, below_range(before1, cur, rules::overlong_four));
  }
  if constexpr (surrogates) zero = min(zero, above_range(before1, cur, rules::surrogate));
  if constexpr (too_large) zero = min(zero, above_range(before1, cur, rules::too_large));
  f.zero = min(f.zero, zero);
}

// The lanes the flags mark faulty: bit 7, or a zero byte, which the
// saturated 80 - zero turns into bit 7 too.
inline lanes faulty(const flags &f) {
  return _mm512_movepi8_mask(f.bit7 | sub_sat(splat(rules::first_continuation), f.zero));
}

constexpr size_t block_chunks = sizes.block / chunk;

// The chunks of a block, each read once for the sort and the rules alike:
// AddressSanitizer checks every load, and reading the block again for the
// rules cost the sanitized build about 15% on mostly ASCII text.
using block_regs = reg[block_chunks];

// Gathers the faults of the block c, read at p, into f: its first chunk
// after `before`, the chunk before it; each other after the bytes before it
// in the block (bytes_before). Returns false where the first chunk is
// faulty already: through garbage, which the per-character check takes
// after a fault, the kernel then judges one chunk of each block, not all.
template <bool three, bool surrogates, bool four, bool too_large>
inline bool gather_chunks(flags &f, reg before, const block_regs &c, const byte *p) {
  gather<three, surrogates, four, too_large>(f, c[0], shifted{before, c[0]});
  if (any(faulty(f))) return false;
#pragma GCC unroll 8
  for (size_t k = 1; k < block_chunks; ++k) {
    gather<three, surrogates, four, too_large>(f, c[k], bytes_before(p, k, c[k - 1], c[k]));
  }
  return true;
}

// Gathers the faults of the block c, read at p, into f, given the chunk
// before it and `top`, the largest bytes of both, which sort the block into
// the rules it needs: none for ASCII after ASCII; above F4 a fault, for
// which it returns false; else the rules of the leads at or below it, and
// where there are leads of four bytes, those of three bytes only where
// E0-EF are among the bytes too. Bytes above F4 are looked for only where
// F4 is reached: a block of four-byte characters, which pays for the
// finest sort, asks one question fewer.
inline bool gather_sorted(flags &f, reg before, reg top, const block_regs &c, const byte *p) {
  if (is_ascii(top)) return true;
  if (!any_at_least(top, rules::first_three_byte_lead)) {
    return gather_chunks<false, false, false, false>(f, before, c, p);
  }
  if (!any_at_least(top, rules::surrogate.lead)) {
    return gather_chunks<true, false, false, false>(f, before, c, p);
  }
  if (!any_at_least(top, rules::first_four_byte_lead)) {
    return gather_chunks<true, true, false, false>(f, before, c, p);
  }
  const bool large = any_at_least(top, rules::too_large.lead);
  if (large && any_at_least(top, rules::last_lead + 1)) return false;
  // XOR with 10 moves E0-EF to F0-FF and F0-F4 to E0-E4: from F0 on then,
  // there is a three-byte lead.
  const reg swap = splat(swap_bit);
  reg swapped = before ^ swap;
#pragma GCC unroll 8
  for (size_t k = 0; k < block_chunks; ++k) swapped = max(swapped, c[k] ^ swap);
  const bool threes = any_at_least(swapped, rules::first_four_byte_lead);
  if (threes && large) return gather_chunks<true, true, true, true>(f, before, c, p);
  if (threes) return gather_chunks<true, true, true, false>(f, before, c, p);
  if (large) return gather_chunks<false, false, true, true>(f, before, c, p);
  return gather_chunks<false, false, true, false>(f, before, c, p);
}

inline bool block_valid(carry &state, const byte *p) {
  block_regs c;
#pragma GCC unroll 8
  for (size_t k = 0; k < block_chunks; ++k) c[k] = load(p + k * chunk);
  reg top = state.last;
#pragma GCC unroll 8
  for (size_t k = 0; k < block_chunks; ++k) top = max(top, c[k]);
  flags f = no_flags();
  if (!gather_sorted(f, state.last, top, c, p) || any(faulty(f))) return false;
  state.last = c[block_chunks - 1];
  return true;
}

// The rest of a last part: the bytes from q to end, fewer than a chunk, as
// a masked load, zeros after them, which a character cut short by the end
// meets as the 0 byte, missing its continuation bytes; where there are
// none, a chunk of zeros, and nothing read: a mask of no lanes, which
// takes no branch. AddressSanitizer checks a masked load lane by lane,
// testing each lane's bit of the mask, so under it an empty rest is not
// loaded at all.
inline reg last_rest(const byte *q, const byte *end) {
  const auto n = static_cast<size_t>(end - q);
  if (address_sanitizer && n == 0) return zeros();
  return _mm512_maskz_loadu_epi8((lanes{1} << n) - 1, q);
}

// Bit 7 in the last lanes of `last`, a chunk that ends where the text
// does, whose lead wants bytes past it: a lead of 2 or more bytes (C0 up)
// in its last lane, of 3 or more (E0 up) in the one before, of 4 (F0 up)
// in the third last. What the rules would flag in a chunk of zeros after
// it, for fewer operations.
inline reg unfinished(reg last) {
  // at_least's subtrahends in the last three lanes; elsewhere FF, which
  // leaves no byte with bit 7.
  constexpr auto subtrahend = [](byte lead) {
    return static_cast<uint32_t>(lead - rules::first_continuation);
  };
  constexpr uint32_t floors = subtrahend(rules::first_two_byte_lead) << 24 |
                              subtrahend(rules::first_three_byte_lead) << 16 |
                              subtrahend(rules::first_four_byte_lead) << 8 | 0xFF;
  return sub_sat(last, _mm512_mask_set1_epi32(splat(0xFF), 0x8000, static_cast<int>(floors)));
}

// The faults of the last part [p, end) by the rules named, given the chunk
// before it: its `whole` chunks from p, then `rest`, and `top`, the largest
// bytes of all. The bytes before the first chunk and before the rest are
// shifted in from the chunk before them; those before each other chunk are
// read again, as a block's are (bytes_before), which takes a last part of
// 256-512 bytes 4-10% less time.
template <bool three, bool surrogates, bool four, bool too_large>
[[gnu::always_inline]] inline bool last_part_valid(reg before, const byte *p, size_t whole,
                                                   reg rest, const byte *end, reg top) {
  flags f = no_flags();
  if (whole != 0) {
    const reg first = load(p);
    gather<three, surrogates, four, too_large>(f, first, shifted{before, first});
    before = first;
  }
  for (size_t k = 1; k < whole; ++k) {
    const reg c = load(p + k * chunk);
    gather<three, surrogates, four, too_large>(f, c, bytes_before(p, k, before, c));
    before = c;
  }
  if (p + whole * chunk == end) {
    // No rest: the last chunk must end with a whole character.
    f.bit7 = f.bit7 | unfinished(before);
  } else {
    gather<three, surrogates, four, too_large>(f, rest, shifted{before, rest});
  }
  // Bit 7 also where a byte is above F4.
  if constexpr (too_large) f.bit7 = f.bit7 | at_least(top, rules::last_lead + 1);
  return !any(faulty(f));
}

// The last part by the rules of leads of up to four bytes, and by F4's and
// F5-FF's where `top` holds a byte from F4 up, which is rare: laid out
// for the part without one.
[[gnu::always_inline]] inline bool four_byte_part_valid(reg before, const byte *p, size_t whole,
                                                        reg rest, const byte *end, reg top) {
  if (__builtin_expect(any_at_least(top, rules::too_large.lead), 0)) {
    return last_part_valid<true, true, true, true>(before, p, whole, rest, end, top);
  }
  return last_part_valid<true, true, true, false>(before, p, whole, rest, end, top);
}

// The last part [p, end), at most a block: whole chunks from p, then the
// rest. All is left out where it and the context before it are ASCII.
// Else a part of less than a chunk, as a short text is, goes by the rules
// of leads of up to four bytes whatever its bytes: where texts of several
// scripts come in turn, a sort by the largest byte there mispredicts for
// more time than the rules of leads of up to three bytes save. A longer
// part is sorted by its largest byte, as a block is: below F0, by the
// rules of leads of up to three bytes; else by those of up to four. Bytes
// before `proven` are left out: zeros stand for them in the context (bytes
// rejected already).
[[gnu::always_inline]] inline bool last_valid(const byte *, const byte *proven, const byte *p,
                                              const byte *end) {
  const reg before = ending_with(context_before(proven, p));
  const auto whole = static_cast<size_t>(end - p) / chunk;
  if (whole == 0) {
    // Apart from longer parts, so that the part is one masked load and
    // nothing is asked of a loop or of chunks it does not have.
    const reg rest = last_rest(p, end);
    const reg top = max(before, rest);
    return is_ascii(top) || four_byte_part_valid(before, p, 0, rest, end, top);
  }
  reg top = before;
  // Not unrolled: a loop of at most eight loads, which clang would unroll
  // by four, costs a part of one or two chunks more in its setup.
#pragma GCC unroll 1
  for (size_t k = 0; k < whole; ++k) top = max(top, load(p + k * chunk));
  const reg rest = last_rest(p + whole * chunk, end);
  top = max(top, rest);
  if (is_ascii(top)) return true;
  // Laid out for four-byte leads: their longer path suffers the more from
  // a taken branch.
  if (__builtin_expect(!any_at_least(top, rules::first_four_byte_lead), 0)) {
    return last_part_valid<true, true, false, false>(before, p, whole, rest, end, top);
  }
  return four_byte_part_valid(before, p, whole, rest, end, top);
}

// ---- Counting: lead bytes as ones in the lanes of a register, or as the
// lanes of a mask, summed.

// Bit 7 of each lead (non-continuation) byte, 0 elsewhere: bit 7 of
// ~v | sub_sat(v, 40), which continuation bytes alone have clear.
inline reg lead_bits(reg v) {
  return logic<(~ta | tb) & tc>(v, at_least(v, rules::first_two_byte_lead),
                                splat(rules::first_continuation));
}

inline size_t lanes_in(lanes m) { return static_cast<size_t>(__builtin_popcountll(m)); }

// Counts the lead bytes of up to `groups` whole groups from p, and stops
// before a group with none; sets `groups` to the number counted.
//
// A batch of groups at a time, each group's two chunks counted apart so
// that the work shares out between the vector units and the integer ones:
// the leads of the first chunk as ones in its lanes (bit 7 of lead_bits
// moved down, 16 bits at a time, which moves no other bit of it into bit 0
// of a byte), added up lane by lane, and the smallest of each four of its
// lanes kept (as 32-bit words); those of the second as the lanes of a
// mask, counted by POPCNT. Counting either way alone takes longer. Where
// every four bytes hold a lead, as in any valid text, so does every group,
// and the batch counts as a whole; else it goes again a group at a time, up
// to the first without a lead.
inline size_t group_leads(const byte *p, size_t &groups) {
  static_assert(chunks == 2);
  size_t counted = 0;
  size_t done = 0;
  while (done < groups) {
    const size_t batch_end = groups - done < lead_batch ? groups : done + lead_batch;
    reg lanes_tally = zeros();
    size_t in_masks = 0;
    reg least = splat(0xFF);
    for (size_t g = done; g < batch_end; ++g) {
      const reg leads = lead_bits(load(p + g * group));
      lanes_tally = _mm512_add_epi8(lanes_tally, _mm512_srli_epi16(leads, 7));
      // The zero-masked form, for gcc 12 (as prev's).
      least = _mm512_maskz_min_epu32(0xFFFF, least, leads);
      in_masks += lanes_in(leads_of(load(p + g * group + chunk)));
    }
    if (_mm512_testn_epi32_mask(least, least) != 0) {
      // Four bytes without a lead: the batch again by kernel_vector.h's
      // count, a group at a time.
      const size_t planned = batch_end - done;
      size_t in_batch = planned;
      counted += group_leads<>(p + done * group, in_batch);
      done += in_batch;
      if (in_batch < planned) break;
      continue;
    }
    // At most lead_batch in a lane, within a byte.
    counted += sum_tally(lanes_tally) + in_masks;
    done = batch_end;
  }
  groups = done;
  return counted;
}

// The lanes of lead bytes among the first n (1 to 63) bytes from p, read
// as a masked load: the zeros after them are left out.
inline lanes leads_of_first(const byte *p, size_t n) {
  return leads_of(load_first(p, n)) & ~lanes_from(static_cast<ptrdiff_t>(n));
}

// The lead bytes of [p, end), a whole text from a lead, where every whole
// group holds a lead (as in any valid text): then no run of continuation
// bytes reaches the 255-byte cap, which would cover one, so each lead byte
// starts one character. no_count where a group holds none. The leads of a
// chunk are the ones of its lanes' mask, counted; the rest is a masked
// load.
inline size_t text_leads(const byte *p, const byte *end) {
  size_t counted = 0;
  const byte *q = p;
  for (; end - q >= static_cast<ptrdiff_t>(group); q += group) {
    size_t in_group = 0;
    for (size_t k = 0; k < chunks; ++k) {
      in_group += lanes_in(leads_of(load(q + k * chunk)));
    }
    if (in_group == 0) return no_count;
    counted += in_group;
  }
  for (; end - q >= static_cast<ptrdiff_t>(chunk); q += chunk) {
    counted += lanes_in(leads_of(load(q)));
  }
  const auto rest = static_cast<size_t>(end - q);
  if (rest != 0) counted += lanes_in(leads_of_first(q, rest));
  return counted;
}

// The lead bytes of [p, end), at most 255 bytes: whole chunks, then the
// rest as a masked load.
inline size_t last_leads(const byte *, const byte *p, const byte *end) {
  reg lanes_tally = zeros();
  const byte *q = p;
  for (; end - q >= static_cast<ptrdiff_t>(chunk); q += chunk) {
    lanes_tally = tally(lanes_tally, leads_of(load(q)));
  }
  const auto rest = static_cast<size_t>(end - q);
  if (rest != 0) lanes_tally = tally(lanes_tally, leads_of_first(q, rest));
  return sum_tally(lanes_tally);
}

#include "driver.h"

}  // namespace avx512
}  // namespace
}  // namespace utf8text

UTF8TEXT_TARGET_END
#endif

#endif
