// SPDX-License-Identifier: MIT OR Apache-2.0
// Runs a fuzz target over the files it is given, or the files of the
// folders it is given, without libFuzzer, on each kernel of
// tests/kernel_runs.h: the targets run over their seed corpus in every
// test run.
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "kernel_runs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

bool run_file(const std::string &path) {
  FILE *const file = fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::vector<uint8_t> bytes;
  uint8_t buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, file)) > 0;) {
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  fclose(file);
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  return true;
}

// The inputs of the files and folders given, or false where one is missing.
bool replay(int argc, char **argv, size_t &inputs) {
  for (int i = 1; i < argc; ++i) {
    struct stat info {};
    if (stat(argv[i], &info) != 0) {
      fprintf(stderr, "cannot read %s\n", argv[i]);
      return false;
    }
    if (!S_ISDIR(info.st_mode)) {
      inputs += run_file(argv[i]);
      continue;
    }
    DIR *const dir = opendir(argv[i]);
    for (dirent *entry; dir != nullptr && (entry = readdir(dir)) != nullptr;) {
      if (entry->d_name[0] == '.') continue;
      inputs += run_file(std::string(argv[i]) + "/" + entry->d_name);
    }
    if (dir != nullptr) closedir(dir);
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  const std::vector<kernel_run> runs = kernel_runs();
  if (runs.empty()) return 1;
  for (const kernel_run &run : runs) {
    if (!use_kernel_run(run)) {
      fprintf(stderr, "the library refused the %s kernel\n", run.name.c_str());
      return 1;
    }
    size_t inputs = 0;
    if (!replay(argc, argv, inputs)) return 1;
    printf("replayed %zu inputs on the %s kernel\n", inputs, run.name.c_str());
    if (inputs == 0) return 1;
  }
  return 0;
}
