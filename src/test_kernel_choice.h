// SPDX-License-Identifier: MIT OR Apache-2.0
// Held only by the test copies of the library built with
// UTF8TEXT_TEST_KERNEL_CHOICE, never by the shipped one: how a test runs
// every kernel of the build on the CPU at hand.
#ifndef UTF8TEXT_TEST_KERNEL_CHOICE_H
#define UTF8TEXT_TEST_KERNEL_CHOICE_H

#ifdef UTF8TEXT_TEST_KERNEL_CHOICE
#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct utf8text_test_kernel {
  const char *name;
  const char *features;  // the CPU features it is compiled for
  bool cpu_runs;         // whether this CPU has them
} utf8text_test_kernel;

// Writes up to `room` of the kernels a call may reach, in the order a call
// tries them, and returns how many there are.
size_t utf8text_test_kernels(utf8text_test_kernel *out, size_t room);

// The name of the kernel that calls work with where no test asks for one:
// that of the functions bound when the library was loaded.
const char *utf8text_test_cpu_kernel(void);

// The name of the kernel that the functions would be bound to on a CPU
// that runs the `count` kernels named in `runs` (and those that need no
// asking), whatever the CPU at hand runs.
const char *utf8text_test_kernel_bound_on(const char *const *runs, size_t count);

// Makes every later call on this thread work with the kernel of that name
// at every length, or, for null, with the kernel the CPU chooses; false,
// changing nothing, for a kernel the build does not hold or the CPU does
// not run.
bool utf8text_test_use_kernel(const char *name);

#ifdef __cplusplus
}
#endif
#endif

#endif
