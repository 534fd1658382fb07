// SPDX-License-Identifier: MIT OR Apache-2.0
// The AVX-512 kernel reads the last part of a text with masked loads, which
// read only the lanes their mask allows. AddressSanitizer checks exactly
// those lanes: a 64-byte masked load of the 10 bytes of a 10-byte heap
// block is clean, and one lane more is reported.
#include <gtest/gtest.h>
#include <immintrin.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UTF8TEXT_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define UTF8TEXT_TEST_ASAN 1
#endif

namespace {

// The sum of the bytes a masked load of the first `lanes` lanes from p sees.
[[maybe_unused]] __attribute__((target("avx512f,avx512bw"), noinline)) unsigned sum_of_first(
    const char *p, unsigned lanes) {
  const __mmask64 mask = lanes >= 64 ? ~__mmask64{0} : (__mmask64{1} << lanes) - 1;
  unsigned char seen[64];
  _mm512_storeu_si512(seen, _mm512_maskz_loadu_epi8(mask, p));
  unsigned sum = 0;
  for (const unsigned char b : seen) sum += b;
  return sum;
}

TEST(MaskedLoads, ReadOnlyTheLanesTheirMaskAllows) {
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx512bw")) GTEST_SKIP() << "this CPU lacks AVX-512BW";
#ifndef UTF8TEXT_TEST_ASAN
  GTEST_SKIP() << "built without AddressSanitizer, which this test watches";
#else
  char *const block = static_cast<char *>(malloc(10));
  memset(block, 1, 10);
  EXPECT_EQ(sum_of_first(block, 10), 10u);
  // The sum is used, so that the load is not left out.
  EXPECT_DEATH(printf("%u\n", sum_of_first(block, 11)), "heap-buffer-overflow");
  free(block);
#endif
}

}  // namespace
