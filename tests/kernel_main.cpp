// SPDX-License-Identifier: MIT OR Apache-2.0
// The main of the test programs: every test on each kernel of
// kernel_runs.h in turn; a failure names the kernel it failed on.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <utility>
#include <vector>

#include "kernel_runs.h"

namespace {

class name_the_kernel : public testing::EmptyTestEventListener {
 public:
  explicit name_the_kernel(std::string kernel) : kernel_(std::move(kernel)) {}
  void OnTestPartResult(const testing::TestPartResult &result) override {
    if (result.failed()) printf("  (on the %s kernel)\n", kernel_.c_str());
  }
  void set(const std::string &kernel) { kernel_ = kernel; }

 private:
  std::string kernel_;
};

}  // namespace

int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  // Listing the tests runs none: the list is printed once, alone.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  const std::vector<kernel_run> runs = kernel_runs();
  if (runs.empty()) return 1;
  auto *const namer = new name_the_kernel("");
  testing::UnitTest::GetInstance()->listeners().Append(namer);  // owned by gtest
  int status = 0;
  for (const kernel_run &run : runs) {
    if (!use_kernel_run(run)) {
      printf("the library refused the %s kernel\n", run.name.c_str());
      return 1;
    }
    namer->set(run.name);
    if (runs.size() > 1) printf("== on the %s kernel\n", run.name.c_str());
    fflush(stdout);
    status |= RUN_ALL_TESTS();
  }
  return status;
}
