// SPDX-License-Identifier: MIT OR Apache-2.0
// Which kernels are built in, and which one a call works with: the one
// place that knows. The library and the benchmark both include it.
//
// Each kernel's header says what the kernel needs of the CPU, whether it is
// built and whether it always runs. The kernels, widest first, are one list:
// a call works with the first built one that always runs, or that the CPU,
// asked once when the library is loaded, says it runs, where enough text
// lies ahead for it to beat the narrower ones. Kernels after one that
// always runs are never reached. So: AVX-512 alone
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
// that a call may reach. Asked while the library is loaded, as below.
__attribute__((no_sanitize("address", "undefined"))) inline bool cpu_runs(kernel k) {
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

// The widest kernel a call may reach that a CPU runs, given `runs`, the
// CPU's answer for each kernel: the fixed kernel, or one before it that the
// CPU runs. Not instrumented: the CPU at hand is asked while the library is
// loaded, before the sanitizers' runtimes start.
template <class Runs>
__attribute__((no_sanitize("address", "undefined"))) inline kernel widest_kernel(Runs runs) {
  // Kernels in the order of kernel_priority, chosen at compile time: what
  // is instrumented may not run yet, nor be called from here.
  if constexpr (is_reachable(kernel::avx512) && fixed_kernel != kernel::avx512) {
    if (runs(kernel::avx512)) return kernel::avx512;
  }
  if constexpr (is_reachable(kernel::avx2) && fixed_kernel != kernel::avx2) {
    if (runs(kernel::avx2)) return kernel::avx2;
  }
  static_assert(kernel_priority[0].id == kernel::avx512 && kernel_priority[1].id == kernel::avx2);
  return fixed_kernel;
}

// The CPU at hand's widest kernel, asked once, while the library is loaded
// (utf8.cpp picks each function's copy for that kernel).
__attribute__((no_sanitize("address", "undefined"))) inline kernel cpu_kernel() {
  return widest_kernel(cpu_runs);
}

// Whether the CPU is asked at all: a call may reach a kernel before the
// fixed one.
constexpr bool ask_cpu() {
  for (const kernel_facts &f : kernel_priority) {
    if (is_reachable(f.id)) return f.id != fixed_kernel;
  }
  return false;
}
constexpr bool asks_cpu = ask_cpu();

// From how much text ahead a wider kernel beats the narrower ones. AVX2
// reads its last part back from the end of the text, which it can from one
// chunk of text on; a shorter text it copies into a register, which costs
// more than SSE2's words. AVX-512 reads a short text in one masked load,
// from the first byte on; but AddressSanitizer checks a masked load lane by
// lane, which costs a short text more than the narrower kernels' registers
// do, so there it takes texts from two AVX2 groups on.
constexpr ptrdiff_t wide_from(kernel k) {
  if (k == kernel::avx2) return static_cast<ptrdiff_t>(geometry::avx2.chunk);
  if (k == kernel::avx512 && address_sanitizer) {
    return 2 * static_cast<ptrdiff_t>(geometry::avx2.group);
  }
  return 0;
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

// The kernel a call works with, on a CPU whose widest kernel is `cpu`: the
// first it runs that beats the narrower ones for `ahead` bytes of text.
inline kernel choose_kernel(kernel cpu, ptrdiff_t ahead) {
#ifdef UTF8TEXT_TEST_KERNEL_CHOICE
  if (kernel_asked_by_test().asked) return kernel_asked_by_test().k;
#endif
  bool runs = false;
  for (const kernel_facts &f : kernel_priority) {
    if (!is_reachable(f.id)) continue;
    runs = runs || f.id == cpu;
    if (f.id == fixed_kernel) return f.id;
    if (runs && ahead >= wide_from(f.id)) return f.id;
  }
  return fixed_kernel;
}

inline const char *kernel_name(kernel k) { return facts_of(k).name; }

// The text loops of driver.h on the kernel chosen. Only kernels a call may
// reach are compiled in, and the fixed kernel, the last of them, takes any
// other. Inlined, so that a copy for one CPU holds the loops it may choose
// alone.
//
// Each function that proves text names itself, `Caller`, and calls a copy
// of the kernel's prove() of its own. clang inlines a function of internal
// linkage that is called once whatever its size; one that three functions
// share it weighs by its size, and AVX-512's, with its last part sorted
// three ways, it then leaves a call, which costs a text of 16-512 bytes
// 5-20% more.
template <class Caller = void>
[[gnu::always_inline]] inline const byte *prove_text([[maybe_unused]] kernel k, const byte *begin,
                                                     scanned_text text, repair *out) {
#if UTF8TEXT_AVX512_BUILT
  if constexpr (is_reachable(kernel::avx512)) {
    if (k == kernel::avx512 || fixed_kernel == kernel::avx512)
      return avx512::prove<Caller>(begin, text, out);
  }
#endif
#if UTF8TEXT_AVX2_BUILT
  if constexpr (is_reachable(kernel::avx2)) {
    if (k == kernel::avx2 || fixed_kernel == kernel::avx2)
      return avx2::prove<Caller>(begin, text, out);
  }
#endif
#if UTF8TEXT_SSE2_BUILT
  if constexpr (is_reachable(kernel::sse2)) {
    if (k == kernel::sse2 || fixed_kernel == kernel::sse2)
      return sse2::prove<Caller>(begin, text, out);
  }
#endif
  return portable::prove<Caller>(begin, text, out);
}

[[gnu::always_inline]] inline walked_chars walk_text([[maybe_unused]] kernel k, const byte *begin,
                                                     scanned_text text, size_t most) {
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
