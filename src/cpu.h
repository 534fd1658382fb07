// SPDX-License-Identifier: MIT OR Apache-2.0
// Whether the CPU has a feature, as the C library tells it (glibc 2.33 and
// later): UTF8TEXT_CAN_ASK_CPU says whether it can be asked here.
#ifndef UTF8TEXT_CPU_H
#define UTF8TEXT_CPU_H

#if defined(__x86_64__) && __has_include(<sys/platform/x86.h>)
#define UTF8TEXT_CAN_ASK_CPU 1
// A C header: its inline functions return _Bool, C's name for bool, which
// clang does not know in C++; it stands for bool for the length of the
// include.
#define _Bool bool  // NOLINT(bugprone-reserved-identifier)
#include <sys/platform/x86.h>
#undef _Bool

namespace utf8text {
namespace {

// Whether the C library reports a CPU feature active: CPU_FEATURE_ACTIVE's
// reading of glibc's table, with an unsigned mask, where the header's
// inline function shifts a signed 1 into the sign bit. The features the
// kernels ask for sit in one leaf, which the C library's pure function
// hands out once. Asked while the library is loaded, before the
// sanitizers' runtimes start: not instrumented.
__attribute__((no_sanitize("address", "undefined"))) inline bool cpu_active(unsigned index) {
  constexpr unsigned bits = 8 * sizeof(unsigned);
  const cpuid_feature *const leaf = __x86_get_cpuid_feature_leaf(index / (4 * bits));
  const unsigned in_leaf = index % (4 * bits);
  return (leaf->active_array[in_leaf / bits] >> (in_leaf % bits) & 1u) != 0;
}

}  // namespace
}  // namespace utf8text
#else
#define UTF8TEXT_CAN_ASK_CPU 0
#endif

#endif
