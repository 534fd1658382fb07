// SPDX-License-Identifier: MIT OR Apache-2.0
// Which kernels are built in, and which one a call works with: the one
// place that knows. The library and the benchmark both include it.
//
// The portable kernel where UTF8TEXT_PORTABLE asks for it or the target
// lacks SSE2; SSE2 alone where UTF8TEXT_NO_AVX2 asks for it; AVX-512 alone
// where the compiler targets every feature its kernel is compiled for
// (x86-64-v4); else the kernel the compiler targets (AVX2, or SSE2) with
// the wider ones beside it, where the C library tells which CPU features are
// active (glibc 2.33 and later): AVX2, and AVX-512 unless UTF8TEXT_NO_AVX512
// asks to leave it out.
#ifndef UTF8TEXT_KERNELS_H
#define UTF8TEXT_KERNELS_H

#include "text.h"

#if defined(UTF8TEXT_PORTABLE) || !defined(__SSE2__)
#include "kernel_portable.h"
#define UTF8TEXT_WITH_AVX2 0
#define UTF8TEXT_WITH_AVX512 0
#define UTF8TEXT_ASKS_CPU 0
namespace utf8text {
namespace {
namespace fixed = portable;
}
}  // namespace utf8text
#elif defined(UTF8TEXT_NO_AVX2)
#include "kernel_sse2.h"
#define UTF8TEXT_WITH_AVX2 0
#define UTF8TEXT_WITH_AVX512 0
#define UTF8TEXT_ASKS_CPU 0
namespace utf8text {
namespace {
namespace fixed = sse2;
}
}  // namespace utf8text
#elif defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512CD__) && \
    defined(__AVX512DQ__) && defined(__AVX512VL__)
#include "kernel_avx512.h"
#define UTF8TEXT_WITH_AVX2 0
#define UTF8TEXT_WITH_AVX512 0
#define UTF8TEXT_ASKS_CPU 0
namespace utf8text {
namespace {
namespace fixed = avx512;
}
}  // namespace utf8text
#else
#if defined(__AVX2__)
#include "kernel_avx2.h"
namespace utf8text {
namespace {
namespace fixed = avx2;
}
}  // namespace utf8text
#else
#include "kernel_sse2.h"
namespace utf8text {
namespace {
namespace fixed = sse2;
}
}  // namespace utf8text
#endif
#if __has_include(<sys/platform/x86.h>)
#define UTF8TEXT_ASKS_CPU 1
#include "kernel_avx2.h"
#define UTF8TEXT_WITH_AVX2 1
#if defined(UTF8TEXT_NO_AVX512)
#define UTF8TEXT_WITH_AVX512 0
#else
#include "kernel_avx512.h"
#define UTF8TEXT_WITH_AVX512 1
#endif
   // A C header: its inline functions return _Bool, C's name for bool, which
   // clang does not know in C++; it stands for bool for the length of the
   // include.
#define _Bool bool  // NOLINT(bugprone-reserved-identifier)
#include <sys/platform/x86.h>
#undef _Bool
#else
#define UTF8TEXT_ASKS_CPU 0
#define UTF8TEXT_WITH_AVX2 0
#define UTF8TEXT_WITH_AVX512 0
#endif
#endif

namespace utf8text {
namespace {

// The kernel used without asking the CPU.
constexpr kernel fixed_kernel = fixed::id;

// The kernel a call works with, chosen once in a call. Where wider kernels
// are built beside the fixed one, the CPU is asked (through the C library)
// only when enough text lies ahead to repay the question; the library keeps
// no data, so the answer lives as long as the call.
#if UTF8TEXT_ASKS_CPU
// Whether the C library reports a CPU feature active: CPU_FEATURE_ACTIVE's
// reading of glibc's table, with an unsigned mask, where the header's
// inline function shifts a signed 1 into the sign bit. All the features
// asked for here sit in one leaf, which the C library's pure function
// hands out once.
inline bool cpu_active(unsigned index) {
  constexpr unsigned bits = 8 * sizeof(unsigned);
  const cpuid_feature *const leaf = __x86_get_cpuid_feature_leaf(index / (4 * bits));
  const unsigned in_leaf = index % (4 * bits);
  return (leaf->active_array[in_leaf / bits] >> (in_leaf % bits) & 1u) != 0;
}
#endif

// How much text ahead repays the question to the CPU (a few nanoseconds).
// Proving: AVX-512 proves a short text in one masked load, where SSE2 goes a
// register at a time and copies what is left over, so from two words on.
// Counting a short text is a few comparisons in any kernel, so from two AVX2
// groups on, as AVX2 over SSE2 repays it for any job.
constexpr ptrdiff_t counting_repays = 2 * static_cast<ptrdiff_t>(geometry::avx2.group);
#if defined(__SANITIZE_ADDRESS__)
#define UTF8TEXT_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UTF8TEXT_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef UTF8TEXT_ADDRESS_SANITIZER
// AddressSanitizer checks a masked load lane by lane, which costs a short
// text more than SSE2's registers do: there proving asks as counting does.
constexpr ptrdiff_t proving_repays = counting_repays;
#else
constexpr ptrdiff_t proving_repays = 16;
#endif

inline kernel choose_kernel(ptrdiff_t ahead, ptrdiff_t worth_asking) {
#if UTF8TEXT_ASKS_CPU
  if (ahead >= worth_asking) {
#if UTF8TEXT_WITH_AVX512
    // The features the kernel is compiled for (x86-64-v4), all answered
    // from one leaf of the C library's table.
    if (cpu_active(x86_cpu_AVX512F) && cpu_active(x86_cpu_AVX512BW) &&
        cpu_active(x86_cpu_AVX512CD) && cpu_active(x86_cpu_AVX512DQ) &&
        cpu_active(x86_cpu_AVX512VL)) {
      return kernel::avx512;
    }
#endif
    if (ahead >= counting_repays && cpu_active(x86_cpu_AVX2)) return kernel::avx2;
  }
#else
  (void)ahead;
  (void)worth_asking;
#endif
  return fixed_kernel;
}

inline const char *kernel_name(kernel k) {
  switch (k) {
    case kernel::portable: return "portable";
    case kernel::sse2: return "sse2";
    case kernel::avx2: return "avx2";
    case kernel::avx512: return "avx512";
  }
  return "portable";
}

// The text loops of driver.h on the kernel chosen.
inline const byte *prove_text(kernel k, const byte *begin, scanned_text text, repair *out) {
#if UTF8TEXT_WITH_AVX512
  if (k == kernel::avx512) return avx512::prove(begin, text, out);
#endif
#if UTF8TEXT_WITH_AVX2
  if (k == kernel::avx2) return avx2::prove(begin, text, out);
#endif
  (void)k;
  return fixed::prove(begin, text, out);
}

inline walked_chars walk_text(kernel k, const byte *begin, scanned_text text, size_t most) {
#if UTF8TEXT_WITH_AVX512
  if (k == kernel::avx512) return avx512::walk(begin, text, most);
#endif
#if UTF8TEXT_WITH_AVX2
  if (k == kernel::avx2) return avx2::walk(begin, text, most);
#endif
  (void)k;
  return fixed::walk(begin, text, most);
}

}  // namespace
}  // namespace utf8text

#endif
