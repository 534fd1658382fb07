// SPDX-License-Identifier: MIT OR Apache-2.0
// The SSE2 kernel: 16-byte registers, which every x86-64 CPU has. Its
// register operations; the steps are kernel_vector.h's. Included by
// utf8.cpp inside its anonymous namespace, under the kernel contract stated
// there.

namespace sse2 {

using reg = __m128i;
constexpr size_t chunk = utf8text::geometry::sse2.chunk;
constexpr size_t group = utf8text::geometry::sse2.group;
constexpr size_t run = utf8text::geometry::sse2.run;

reg load_chunk(const byte *p) { return _mm_loadu_si128(reinterpret_cast<const reg *>(p)); }
reg zeros() { return _mm_setzero_si128(); }
reg from_words(const uint64_t (&w)[chunk / 8]) {
  return _mm_set_epi64x(static_cast<long long>(w[1]), static_cast<long long>(w[0]));
}
reg splat(byte b) { return _mm_set1_epi8(static_cast<char>(b)); }
reg either(reg a, reg b) { return _mm_or_si128(a, b); }
reg differ(reg a, reg b) { return _mm_xor_si128(a, b); }
reg equal(reg a, reg b) { return _mm_cmpeq_epi8(a, b); }
reg less(reg a, reg b) { return _mm_cmplt_epi8(a, b); }
reg greater(reg a, reg b) { return _mm_cmpgt_epi8(a, b); }
// SSE2 has no blend; with constant a and b, a XOR b is one too.
reg pick(reg mask, reg a, reg b) { return differ(b, _mm_and_si128(mask, differ(a, b))); }
reg minus_saturated(reg a, reg b) { return _mm_subs_epu8(a, b); }
reg largest(reg a, reg b) { return _mm_max_epu8(a, b); }
reg add_bytes(reg a, reg b) { return _mm_add_epi8(a, b); }
reg sub_bytes(reg a, reg b) { return _mm_sub_epi8(a, b); }
uint32_t top_bits(reg v) { return static_cast<uint32_t>(_mm_movemask_epi8(v)); }
bool all_zero(reg v) { return _mm_movemask_epi8(_mm_cmpeq_epi8(v, zeros())) == 0xFFFF; }
// Two sums of up to eight bytes, in the low and the high half.
size_t sum_bytes(reg v) {
  const reg sums = _mm_sad_epu8(v, zeros());
  return static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
         static_cast<size_t>(_mm_extract_epi16(sums, 4));
}
// SSE2 shifts whole registers by bytes: cur moved up n lanes, and the last n
// lanes of prev moved down into the lanes that frees.
template <int n>
reg before(reg prev, reg cur) {
  return _mm_or_si128(_mm_slli_si128(cur, n), _mm_srli_si128(prev, 16 - n));
}

#include "kernel_vector.h"

}  // namespace sse2
