// SPDX-License-Identifier: MIT OR Apache-2.0
// The kernels a test program runs its checks on, one after another. A copy
// of the library built for one kernel has only that one. The dispatching
// copy, built as the shipped library is with UTF8TEXT_TEST_KERNEL_CHOICE
// added, holds several: each check then runs on every one of them the CPU
// runs, the kernel taken from the test instead of the CPU, as the shipped
// library's code would run on a CPU that has just that kernel.
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

#ifdef UTF8TEXT_TEST_KERNEL_CHOICE
#include "test_kernel_choice.h"
#endif

struct kernel_run {
  std::string name;
  bool asked;  // taken from the test; else the copy's own choice
};

// The runs of this program, after one line on stdout, unless `quiet`, of
// what it runs and what it leaves out, and why.
inline std::vector<kernel_run> kernel_runs(bool quiet = false) {
  std::vector<kernel_run> runs;
  std::string skipped;
#ifdef UTF8TEXT_TEST_KERNEL_CHOICE
  utf8text_test_kernel held[8];
  const size_t count = utf8text_test_kernels(held, sizeof held / sizeof held[0]);
  for (size_t i = 0; i < count && i < sizeof held / sizeof held[0]; ++i) {
    if (held[i].cpu_runs) {
      runs.push_back({held[i].name, true});
    } else {
      skipped += std::string(skipped.empty() ? "" : ", ") + held[i].name + " (this CPU lacks " +
                 held[i].features + ")";
    }
  }
#else
  runs.push_back({UTF8TEXT_TEST_COPY, false});
  skipped = "the others (this copy holds one kernel)";
#endif
  if (!quiet) {
    std::string ran;
    for (const kernel_run &run : runs) ran += (ran.empty() ? "" : ", ") + run.name;
    printf("kernels run: %s; left out: %s\n", ran.c_str(),
           skipped.empty() ? "none" : skipped.c_str());
    fflush(stdout);
  }
  return runs;
}

// Makes the calls that follow work with the run's kernel; false where the
// library refuses it.
inline bool use_kernel_run(const kernel_run &run) {
#ifdef UTF8TEXT_TEST_KERNEL_CHOICE
  return utf8text_test_use_kernel(run.asked ? run.name.c_str() : nullptr);
#else
  return !run.asked;
#endif
}
