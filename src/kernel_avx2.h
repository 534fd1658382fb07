// SPDX-License-Identifier: MIT OR Apache-2.0
// The AVX2 kernel: 32-byte registers. Its register operations; the steps
// are kernel_vector.h's. Every function here, the steps included, is
// compiled with __attribute__((target("avx2"))), so that it lives in the
// same object as the SSE2 kernel and runs only where the CPU has AVX2.
// Included by utf8.cpp inside its anonymous namespace, under the kernel
// contract stated there.

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace avx2 {

using reg = __m256i;
constexpr size_t chunk = utf8text::geometry::avx2.chunk;
constexpr size_t group = utf8text::geometry::avx2.group;
constexpr size_t run = utf8text::geometry::avx2.run;

reg load_chunk(const byte *p) { return _mm256_loadu_si256(reinterpret_cast<const reg *>(p)); }
reg zeros() { return _mm256_setzero_si256(); }
reg from_words(const uint64_t (&w)[chunk / 8]) {
  return _mm256_set_epi64x(static_cast<long long>(w[3]), static_cast<long long>(w[2]),
                           static_cast<long long>(w[1]), static_cast<long long>(w[0]));
}
reg splat(byte b) { return _mm256_set1_epi8(static_cast<char>(b)); }
reg either(reg a, reg b) { return _mm256_or_si256(a, b); }
reg differ(reg a, reg b) { return _mm256_xor_si256(a, b); }
reg equal(reg a, reg b) { return _mm256_cmpeq_epi8(a, b); }
reg less(reg a, reg b) { return _mm256_cmpgt_epi8(b, a); }
reg greater(reg a, reg b) { return _mm256_cmpgt_epi8(a, b); }
reg pick(reg mask, reg a, reg b) { return _mm256_blendv_epi8(b, a, mask); }
reg minus_saturated(reg a, reg b) { return _mm256_subs_epu8(a, b); }
reg largest(reg a, reg b) { return _mm256_max_epu8(a, b); }
reg add_bytes(reg a, reg b) { return _mm256_add_epi8(a, b); }
reg sub_bytes(reg a, reg b) { return _mm256_sub_epi8(a, b); }
uint32_t top_bits(reg v) { return static_cast<uint32_t>(_mm256_movemask_epi8(v)); }
bool all_zero(reg v) { return _mm256_testz_si256(v, v) != 0; }
// Four sums of up to eight bytes, one in each quarter.
size_t sum_bytes(reg v) {
  const reg sums = _mm256_sad_epu8(v, zeros());
  const __m128i halves =
      _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
  return static_cast<size_t>(_mm_cvtsi128_si32(halves)) +
         static_cast<size_t>(_mm_extract_epi16(halves, 4));
}
// AVX2 shifts bytes only within each 16-byte half: the register that
// straddles prev and cur (prev's high half, cur's low half) supplies the n
// lanes that come before each half of cur.
template <int n>
reg before(reg prev, reg cur) {
  return _mm256_alignr_epi8(cur, _mm256_permute2x128_si256(prev, cur, 0x21), 16 - n);
}

#include "kernel_vector.h"

}  // namespace avx2

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
