// SPDX-License-Identifier: MIT OR Apache-2.0
// The AVX2 kernel: 32-byte registers. Its register operations; the group
// verbs are kernel_vector.h's, the loops driver.h's. Every function here is
// compiled for AVX2 (a target attribute), so that it lives in the same
// object as the SSE2 kernel and runs only where the CPU has AVX2.
#ifndef UTF8TEXT_KERNEL_AVX2_H
#define UTF8TEXT_KERNEL_AVX2_H

#include "cpu.h"

// What the kernel needs, stated once: the CPU features its functions are
// compiled for (tests/kernels.cmake reads this line too); whether the
// compiler targets them, so that it always runs; and, in cpu_runs(), how
// the CPU is asked for them. Built on x86-64 where it always runs or the
// CPU can be asked, unless UTF8TEXT_PORTABLE or UTF8TEXT_NO_AVX2 asks to
// leave it out.
#define UTF8TEXT_AVX2_FEATURES "avx2"
#if defined(__AVX2__)
#define UTF8TEXT_AVX2_ALWAYS 1
#else
#define UTF8TEXT_AVX2_ALWAYS 0
#endif
#if !defined(UTF8TEXT_PORTABLE) && !defined(UTF8TEXT_NO_AVX2) && defined(__SSE2__) && \
    (UTF8TEXT_AVX2_ALWAYS || UTF8TEXT_CAN_ASK_CPU)
#define UTF8TEXT_AVX2_BUILT 1
#else
#define UTF8TEXT_AVX2_BUILT 0
#endif

#if UTF8TEXT_AVX2_BUILT
#include <immintrin.h>

#include "target.h"
#include "text.h"

namespace utf8text {
namespace {
namespace avx2 {

__attribute__((no_sanitize("address", "undefined"))) inline bool cpu_runs() {
#if UTF8TEXT_AVX2_ALWAYS
  return true;
#else
  return cpu_active(x86_cpu_AVX2);
#endif
}

}  // namespace avx2
}  // namespace
}  // namespace utf8text

UTF8TEXT_TARGET_BEGIN(UTF8TEXT_AVX2_FEATURES)

namespace utf8text {
namespace {
namespace avx2 {

using reg = __m256i;
#include "kernel_lanes.h"
constexpr kernel id = kernel::avx2;
constexpr geometry::kernel_sizes sizes = geometry::avx2;
constexpr size_t chunk = sizes.chunk;
constexpr size_t group = sizes.group;
constexpr bool masked_loads = false;
// A text of up to two groups is proven as one last part: the loop's setup
// costs it more than the rules that sorting its groups would leave out.
constexpr size_t longest_last_part = 2 * group;

inline reg load(const byte *p) { return _mm256_loadu_si256(reinterpret_cast<const reg *>(p)); }
inline reg zeros() { return _mm256_setzero_si256(); }
inline reg splat(byte b) { return _mm256_set1_epi8(static_cast<char>(b)); }
inline reg max(reg a, reg b) { return _mm256_max_epu8(a, b); }
inline reg sub_sat(reg a, reg b) { return _mm256_subs_epu8(a, b); }
inline lanes gt(reg a, reg b) { return {_mm256_cmpgt_epi8(a, b)}; }
inline lanes lt(reg a, reg b) { return gt(b, a); }
inline lanes eq(reg a, reg b) { return {_mm256_cmpeq_epi8(a, b)}; }
inline lanes positive(reg a) { return gt(a, zeros()); }
inline reg blend(lanes m, reg a, reg b) { return _mm256_blendv_epi8(b, a, m.bits); }
// The lanes of a where bit 7 of m is set, of b elsewhere.
constexpr bool blends_by_top_bit = true;
inline lanes blend_top(reg m, lanes a, lanes b) { return {_mm256_blendv_epi8(b.bits, a.bits, m)}; }
inline size_t first_lane(lanes m) {
  return static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(_mm256_movemask_epi8(m.bits))));
}
inline bool is_ascii(reg v) { return _mm256_movemask_epi8(v) == 0; }
inline bool any(lanes m) { return _mm256_testz_si256(m.bits, m.bits) == 0; }
// v - (floor - 80), saturated at 0, has its top bit set where v >= floor.
inline bool any_at_least(reg v, byte floor) {
  return _mm256_movemask_epi8(sub_sat(v, splat(static_cast<byte>(floor - 0x80)))) != 0;
}
// AVX2 shifts bytes only within each 16-byte half: the register that
// straddles `before` and cur (before's high half, cur's low half) supplies
// the n lanes that come before each half of cur.
template <int n>
inline reg prev(reg before, reg cur) {
  return _mm256_alignr_epi8(cur, _mm256_permute2x128_si256(before, cur, 0x21), 16 - n);
}
inline lanes lanes_from(ptrdiff_t first) {
  const ptrdiff_t bound = first < 0 ? 0 : first > 32 ? 32 : first;
  const reg index = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,
                                     18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
  return gt(index, _mm256_set1_epi8(static_cast<char>(bound - 1)));
}
inline reg ending_with(uint32_t word) {
  return _mm256_set_epi32(static_cast<int>(word), 0, 0, 0, 0, 0, 0, 0);
}
// A tally counts in each lane: a set lane is -1, so subtracting adds 1.
inline reg tally(reg t, lanes m) { return _mm256_sub_epi8(t, m.bits); }
inline size_t sum_tally(reg t) {
  const reg sums = _mm256_sad_epu8(t, zeros());
  const __m128i halves =
      _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
  return static_cast<size_t>(_mm_cvtsi128_si32(halves)) +
         static_cast<size_t>(_mm_extract_epi16(halves, 4));
}

// Copied into a register of zeros: the C library copies the n bytes.
inline reg load_first(const byte *p, size_t n) {
  reg r = zeros();
  memcpy(&r, p, n);
  return r;
}

#include "kernel_vector.h"
// The loops, over the verbs above.
#include "driver.h"

}  // namespace avx2
}  // namespace
}  // namespace utf8text

UTF8TEXT_TARGET_END
#endif

#endif
