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

#ifdef UTF8TEXT_TEST_KERNEL_CHOICE
// Whether the CPU has every feature of a comma-separated list, asked of the
// compiler's runtime (__builtin_cpu_supports) instead of the C library's
// table that the library reads: the check of the library's question.
inline bool compiler_runtime_says_cpu_has(const std::string &features) {
  __builtin_cpu_init();
  const auto has = [](const std::string &f) {
    if (f == "sse2") return __builtin_cpu_supports("sse2") != 0;
    if (f == "avx2") return __builtin_cpu_supports("avx2") != 0;
    if (f == "avx512f") return __builtin_cpu_supports("avx512f") != 0;
    if (f == "avx512bw") return __builtin_cpu_supports("avx512bw") != 0;
    if (f == "avx512cd") return __builtin_cpu_supports("avx512cd") != 0;
    if (f == "avx512dq") return __builtin_cpu_supports("avx512dq") != 0;
    if (f == "avx512vl") return __builtin_cpu_supports("avx512vl") != 0;
    if (f == "popcnt") return __builtin_cpu_supports("popcnt") != 0;
    printf("no question known for the CPU feature %s\n", f.c_str());
    return false;
  };
  size_t from = 0;
  while (from < features.size()) {
    size_t to = features.find(',', from);
    if (to == std::string::npos) to = features.size();
    if (!has(features.substr(from, to - from))) return false;
    from = to + 1;
  }
  return true;
}
#endif

// The runs of this program, after one line on stdout, unless `quiet`, of
// what it runs and what it leaves out, and why. None, after a line that
// says why, where the library's answer to which kernels the CPU runs is not
// the compiler runtime's.
inline std::vector<kernel_run> kernel_runs(bool quiet = false) {
  std::vector<kernel_run> runs;
  std::string skipped;
#ifdef UTF8TEXT_TEST_KERNEL_CHOICE
  utf8text_test_kernel held[8];
  const size_t room = sizeof held / sizeof held[0];
  const size_t listed = utf8text_test_kernels(held, room);
  const size_t count = listed < room ? listed : room;
  for (size_t i = 0; i < count; ++i) {
    if (held[i].features[0] != '\0' &&
        held[i].cpu_runs != compiler_runtime_says_cpu_has(held[i].features)) {
      printf("the library says this CPU %s %s for the %s kernel; the compiler's runtime says not\n",
             held[i].cpu_runs ? "has" : "lacks", held[i].features, held[i].name);
      return {};
    }
    if (held[i].cpu_runs) {
      runs.push_back({held[i].name, true});
    } else {
      skipped += std::string(skipped.empty() ? "" : ", ") + held[i].name + " (this CPU lacks " +
                 held[i].features + ")";
    }
  }
  // The functions bound at load work with the first kernel the CPU runs.
  const std::string bound = utf8text_test_cpu_kernel();
  if (runs.empty() || bound != runs[0].name) {
    printf("the library's functions work with the %s kernel; the first this CPU runs is %s\n",
           bound.c_str(), runs.empty() ? "none" : runs[0].name.c_str());
    return {};
  }
  // On a CPU that runs only some of the kernels asked for, the functions
  // would be bound to the first of those; on one that runs none of them,
  // to the last kernel, which is not asked for.
  for (size_t subset = 0; count > 0 && subset < (size_t{1} << (count - 1)); ++subset) {
    std::vector<const char *> pretended;
    for (size_t i = 0; i + 1 < count; ++i) {
      if ((subset >> i & 1) != 0) pretended.push_back(held[i].name);
    }
    const std::string expected = pretended.empty() ? held[count - 1].name : pretended[0];
    const std::string got = utf8text_test_kernel_bound_on(pretended.data(), pretended.size());
    if (got != expected) {
      std::string names;
      for (const char *name : pretended) names += std::string(names.empty() ? "" : ", ") + name;
      printf("on a CPU that runs %s, the functions would work with the %s kernel, not %s\n",
             names.empty() ? "no kernel asked for" : names.c_str(), got.c_str(), expected.c_str());
      return {};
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

// Makes the calls that follow on this thread work with the kernel of that
// name, as kernel_runs() names them; asks the library only when the kernel
// changes.
inline bool use_kernel_named(const std::string &name) {
  thread_local std::string in_use;
  if (name == in_use) return true;
  in_use = name;
#ifdef UTF8TEXT_TEST_KERNEL_CHOICE
  return utf8text_test_use_kernel(name.c_str());
#else
  return name == UTF8TEXT_TEST_COPY;
#endif
}
