// SPDX-License-Identifier: MIT OR Apache-2.0
// Fuzz target: boundaries and slicing over any input.
#include "fuzz_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  check_input(checks::slices, data, size);
  return 0;
}
