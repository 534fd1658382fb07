// SPDX-License-Identifier: MIT OR Apache-2.0
// The AVX-512 kernel: 64-byte registers, comparisons into bit masks, and
// masked loads, which read only the lanes their mask allows: the last part
// of a text, or all of a short one, is read without a byte past its end.
// Its register operations; the group verbs are kernel_vector.h's, the loops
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
// loops of the walk that it vectorizes under F and BW alone.
#define UTF8TEXT_AVX512_FEATURES "avx512f,avx512bw,avx512cd,avx512dq,avx512vl"
#if defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512CD__) && \
    defined(__AVX512DQ__) && defined(__AVX512VL__)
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

inline bool cpu_runs() {
#if UTF8TEXT_AVX512_ALWAYS
  return true;
#else
  return cpu_active(x86_cpu_AVX512F) && cpu_active(x86_cpu_AVX512BW) &&
         cpu_active(x86_cpu_AVX512CD) && cpu_active(x86_cpu_AVX512DQ) &&
         cpu_active(x86_cpu_AVX512VL);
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

}  // namespace avx512
}  // namespace
}  // namespace utf8text

UTF8TEXT_TARGET_END
#endif

#endif
