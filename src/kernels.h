// SPDX-License-Identifier: MIT OR Apache-2.0
// Which kernels are built in, and which one a call works with: the one
// place that knows. The library and the benchmark both include it.
//
// Each kernel's header says what the kernel needs of the CPU, whether it is
// built and whether it always runs. The kernels, widest first, are one list:
// a call works with the first built one that always runs, or that the CPU,
// asked where enough text lies ahead to repay the question, says it runs.
// Kernels after one that always runs are never reached. So: AVX-512 alone
// where the compiler targets every feature it is compiled for (x86-64-v4);
// else, where the C library tells which CPU features are active (glibc 2.33
// and later), AVX-512 asked for (unless UTF8TEXT_NO_AVX512), then AVX2,
// asked for unless the compiler targets it, then SSE2; SSE2 alone with
// UTF8TEXT_NO_AVX2; the portable kernel with UTF8TEXT_PORTABLE or without
// SSE2.
#ifndef UTF8TEXT_KERNELS_H
#define UTF8TEXT_KERNELS_H

#include "kernel_avx2.h"
#include "kernel_avx512.h"
#include "kernel_portable.h"
#include "kernel_sse2.h"
#include "text.h"

namespace utf8text {
namespace {

// The kernels in the order a call tries them, with what their headers say
// of them.
struct kernel_facts {
  const char *name;
  const char *features;  // the CPU features it is compiled for
  kernel id;
  bool built;
  bool always;  // runs without asking the CPU
};
constexpr kernel_facts kernel_priority[] = {
    {"avx512", UTF8TEXT_AVX512_FEATURES, kernel::avx512, UTF8TEXT_AVX512_BUILT,
     UTF8TEXT_AVX512_ALWAYS},
    {"avx2", UTF8TEXT_AVX2_FEATURES, kernel::avx2, UTF8TEXT_AVX2_BUILT, UTF8TEXT_AVX2_ALWAYS},
    {"sse2", UTF8TEXT_SSE2_FEATURES, kernel::sse2, UTF8TEXT_SSE2_BUILT, UTF8TEXT_SSE2_ALWAYS},
    {"portable", "", kernel::portable, UTF8TEXT_PORTABLE_BUILT, UTF8TEXT_PORTABLE_ALWAYS},
};

constexpr const kernel_facts &facts_of(kernel k) {
  for (const kernel_facts &f : kernel_priority) {
    if (f.id == k) return f;
  }
  return kernel_priority[0];
}

// The kernel used without asking the CPU: the first built that always runs.
constexpr kernel first_always_running() {
  for (const kernel_facts &f : kernel_priority) {
    if (f.built && f.always) return f.id;
  }
  return kernel::portable;
}
constexpr kernel fixed_kernel = first_always_running();

// Whether a call may work with k: built, and not after the fixed kernel.
constexpr bool is_reachable(kernel k) {
  for (const kernel_facts &f : kernel_priority) {
    if (f.id == k) return f.built;
    if (f.id == fixed_kernel) return false;
  }
  return false;
}

// Whether the CPU runs k: its header's question, asked only of a kernel
// that a call may reach.
inline bool cpu_runs(kernel k) {
  switch (k) {
#if UTF8TEXT_AVX512_BUILT
    case kernel::avx512: return avx512::cpu_runs();
#endif
#if UTF8TEXT_AVX2_BUILT
    case kernel::avx2: return avx2::cpu_runs();
#endif
    default: return facts_of(k).always;
  }
}

// How much text ahead repays the question to the CPU (a few nanoseconds).
// Proving: AVX-512 proves a short text in one masked load, where SSE2 goes a
// register at a time and copies what is left over, so from two words on.
// Counting a short text is a few comparisons in any kernel, so from two AVX2
// groups on, as AVX2 over SSE2 repays it for any job.
constexpr ptrdiff_t counting_repays = 2 * static_cast<ptrdiff_t>(geometry::avx2.group);
// AddressSanitizer checks a masked load lane by lane, which costs a short
// text more than SSE2's registers do: there proving asks as counting does.
constexpr ptrdiff_t proving_repays = address_sanitizer ? counting_repays : 16;

// From how much text ahead a kernel that is asked for repays the question,
// for a job that repays it from `worth_asking`: AVX2 only from where it
// repays it over SSE2 for any job.
constexpr ptrdiff_t asked_from(kernel k, ptrdiff_t worth_asking) {
  return k == kernel::avx2 && worth_asking < counting_repays ? counting_repays : worth_asking;
}

#ifdef UTF8TEXT_TEST_KERNEL_CHOICE
// Test copies of the library only (the shipped one holds no data): the
// kernel a test asked for, which every call on the thread then works with
// at every length, in place of the CPU's choice.
struct test_choice {
  bool asked;
  kernel k;
};
inline test_choice &kernel_asked_by_test() {
  static thread_local test_choice choice{false, kernel::portable};
  return choice;
}
#endif

// The kernel a call works with, chosen once in a call; the library keeps no
// data, so the CPU's answer lives as long as the call.
inline kernel choose_kernel(ptrdiff_t ahead, ptrdiff_t worth_asking) {
#ifdef UTF8TEXT_TEST_KERNEL_CHOICE
  if (kernel_asked_by_test().asked) return kernel_asked_by_test().k;
#endif
  for (const kernel_facts &f : kernel_priority) {
    if (!is_reachable(f.id)) continue;
    if (f.id == fixed_kernel) return f.id;
    if (ahead >= asked_from(f.id, worth_asking) && cpu_runs(f.id)) return f.id;
  }
  return fixed_kernel;
}

inline const char *kernel_name(kernel k) { return facts_of(k).name; }

// The text loops of driver.h on the kernel chosen. Only kernels a call may
// reach are compiled in, and the fixed kernel, the last of them, takes any
// other.
inline const byte *prove_text([[maybe_unused]] kernel k, const byte *begin, scanned_text text,
                              repair *out) {
#if UTF8TEXT_AVX512_BUILT
  if constexpr (is_reachable(kernel::avx512)) {
    if (k == kernel::avx512 || fixed_kernel == kernel::avx512)
      return avx512::prove(begin, text, out);
  }
#endif
#if UTF8TEXT_AVX2_BUILT
  if constexpr (is_reachable(kernel::avx2)) {
    if (k == kernel::avx2 || fixed_kernel == kernel::avx2) return avx2::prove(begin, text, out);
  }
#endif
#if UTF8TEXT_SSE2_BUILT
  if constexpr (is_reachable(kernel::sse2)) {
    if (k == kernel::sse2 || fixed_kernel == kernel::sse2) return sse2::prove(begin, text, out);
  }
#endif
  return portable::prove(begin, text, out);
}

inline walked_chars walk_text([[maybe_unused]] kernel k, const byte *begin, scanned_text text,
                              size_t most) {
#if UTF8TEXT_AVX512_BUILT
  if constexpr (is_reachable(kernel::avx512)) {
    if (k == kernel::avx512 || fixed_kernel == kernel::avx512)
      return avx512::walk(begin, text, most);
  }
#endif
#if UTF8TEXT_AVX2_BUILT
  if constexpr (is_reachable(kernel::avx2)) {
    if (k == kernel::avx2 || fixed_kernel == kernel::avx2) return avx2::walk(begin, text, most);
  }
#endif
#if UTF8TEXT_SSE2_BUILT
  if constexpr (is_reachable(kernel::sse2)) {
    if (k == kernel::sse2 || fixed_kernel == kernel::sse2) return sse2::walk(begin, text, most);
  }
#endif
  return portable::walk(begin, text, most);
}

}  // namespace
}  // namespace utf8text

#endif
