// SPDX-License-Identifier: MIT OR Apache-2.0
// What every fuzz target shares: the input as a 0-terminated text alone in
// a heap block of its exact size, and the report of a disagreement.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "checks.h"

// Runs one family's check over the input; on a disagreement prints the input
// as a hex literal and aborts.
inline void check_input(const char *(*check)(const char *), const uint8_t *data, size_t size) {
  char *const text = static_cast<char *>(malloc(size + 1));
  if (size != 0) memcpy(text, data, size);
  text[size] = '\0';
  const char *const fault = check(text);
  free(text);
  if (fault == nullptr) return;
  fprintf(stderr, "%s on input \"", fault);
  for (size_t i = 0; i < size; ++i) fprintf(stderr, "\\x%02x", data[i]);
  fprintf(stderr, "\" (%zu bytes)\n", size);
  abort();
}
