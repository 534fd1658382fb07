// SPDX-License-Identifier: MIT OR Apache-2.0
// The SSE2 kernel: 16-byte registers, which every x86-64 CPU has. Its
// register operations; the group verbs are kernel_vector.h's, the loops
// driver.h's.
#ifndef UTF8TEXT_KERNEL_SSE2_H
#define UTF8TEXT_KERNEL_SSE2_H

// What the kernel needs, stated once: the CPU features it is compiled for
// (tests/kernels.cmake reads this line too), which every x86-64 compiler
// targets, so that it always runs and the CPU is never asked. Built unless
// UTF8TEXT_PORTABLE asks for the portable kernel.
#define UTF8TEXT_SSE2_FEATURES "sse2"
#if defined(__SSE2__)
#define UTF8TEXT_SSE2_ALWAYS 1
#else
#define UTF8TEXT_SSE2_ALWAYS 0
#endif
#if !defined(UTF8TEXT_PORTABLE) && UTF8TEXT_SSE2_ALWAYS
#define UTF8TEXT_SSE2_BUILT 1
#else
#define UTF8TEXT_SSE2_BUILT 0
#endif

#if UTF8TEXT_SSE2_BUILT
#include <immintrin.h>

#include "text.h"

namespace utf8text {
namespace {
namespace sse2 {

inline bool cpu_runs() { return true; }

using reg = __m128i;
#include "kernel_lanes.h"
constexpr kernel id = kernel::sse2;
constexpr geometry::kernel_sizes sizes = geometry::sse2;
constexpr size_t chunk = sizes.chunk;
constexpr size_t group = sizes.group;
constexpr bool masked_loads = false;
constexpr size_t longest_last_part = sizes.block;

inline reg load(const byte *p) { return _mm_loadu_si128(reinterpret_cast<const reg *>(p)); }
inline reg zeros() { return _mm_setzero_si128(); }
inline reg splat(byte b) { return _mm_set1_epi8(static_cast<char>(b)); }
inline reg max(reg a, reg b) { return _mm_max_epu8(a, b); }
inline reg sub_sat(reg a, reg b) { return _mm_subs_epu8(a, b); }
inline lanes gt(reg a, reg b) { return {_mm_cmpgt_epi8(a, b)}; }
inline lanes lt(reg a, reg b) { return {_mm_cmplt_epi8(a, b)}; }
inline lanes eq(reg a, reg b) { return {_mm_cmpeq_epi8(a, b)}; }
inline lanes positive(reg a) { return gt(a, zeros()); }
// SSE2 has no blend: b with the bits where a differs from it, in m.
inline reg blend(lanes m, reg a, reg b) { return b ^ (m.bits & (a ^ b)); }
// The lanes of a where bit 7 of m is set, of b elsewhere: with and-or.
constexpr bool blends_by_top_bit = false;
inline lanes blend_top(reg m, lanes a, lanes b) {
  const lanes top = lt(m, zeros());
  return (top & a) | (~top & b);
}
inline size_t first_lane(lanes m) {
  return static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(_mm_movemask_epi8(m.bits))));
}
inline bool is_ascii(reg v) { return _mm_movemask_epi8(v) == 0; }
inline bool any(lanes m) { return _mm_movemask_epi8(m.bits) != 0; }
// v - (floor - 80), saturated at 0, has its top bit set where v >= floor.
inline bool any_at_least(reg v, byte floor) {
  return _mm_movemask_epi8(sub_sat(v, splat(static_cast<byte>(floor - 0x80)))) != 0;
}
// Whole-register byte shifts: cur moved up n lanes, and the last n lanes of
// `before` moved down into the lanes that frees.
template <int n>
inline reg prev(reg before, reg cur) {
  return _mm_or_si128(_mm_slli_si128(cur, n), _mm_srli_si128(before, 16 - n));
}
inline lanes lanes_from(ptrdiff_t first) {
  const ptrdiff_t bound = first < 0 ? 0 : first > 16 ? 16 : first;
  const reg index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  return gt(index, _mm_set1_epi8(static_cast<char>(bound - 1)));
}
inline reg ending_with(uint32_t word) {
  return _mm_slli_si128(_mm_cvtsi32_si128(static_cast<int>(word)), 12);
}
// A tally counts in each lane: a set lane is -1, so subtracting adds 1.
inline reg tally(reg t, lanes m) { return _mm_sub_epi8(t, m.bits); }
inline size_t sum_tally(reg t) {
  const reg sums = _mm_sad_epu8(t, zeros());
  return static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
         static_cast<size_t>(_mm_extract_epi16(sums, 4));
}

// The first n bytes (less than a chunk) from p, zeros after: from 8 bytes
// as the word at p and the word that ends at p + n, moved down by the bytes
// it shares with the first (x86 is little-endian: a right shift drops the
// first bytes); below 8 a byte at a time.
inline reg load_first(const byte *p, size_t n) {
  if (n >= 8) {
    const uint64_t first = rules::load_word(p);
    // Two shifts, so that neither reaches 64 bits when n is 8.
    const unsigned overlap = static_cast<unsigned>(4 * (16 - n));
    const uint64_t rest = rules::load_word(p + n - 8) >> overlap >> overlap;
    return _mm_set_epi64x(static_cast<long long>(rest), static_cast<long long>(first));
  }
  uint64_t word = 0;
  for (size_t i = 0; i < n; ++i) word |= static_cast<uint64_t>(p[i]) << (8 * i);
  return _mm_set_epi64x(0, static_cast<long long>(word));
}

#include "kernel_vector.h"
// The loops, over the verbs above.
#include "driver.h"

}  // namespace sse2
}  // namespace
}  // namespace utf8text
#endif

#endif
