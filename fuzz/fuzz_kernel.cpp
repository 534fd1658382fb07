// SPDX-License-Identifier: MIT OR Apache-2.0
// Fuzz target: long texts assembled from the edge table's contexts and
// pieces, so that faults meet the kernels' chunks, groups, runs and context
// bytes wherever the fuzzer puts them; raw bytes fill in what the table
// lacks. Each input byte is one step:
//   00-7F  a run of 1 to 26 characters of one context kind
//   80-BF  one piece of the table
//   C0-FF  the next input byte as it is (a 0 byte ends nothing: it is left out)
#include <string>

#include "edge_pieces.h"
#include "fuzz_text.h"
#include "support.h"

namespace {

constexpr size_t most_bytes = 1 << 13;

std::string assemble(const uint8_t *data, size_t size) {
  constexpr size_t kinds = sizeof edge_pieces::contexts / sizeof edge_pieces::contexts[0];
  constexpr size_t piece_count = sizeof edge_pieces::pieces / sizeof edge_pieces::pieces[0];
  std::string text;
  for (size_t i = 0; i < size && text.size() < most_bytes; ++i) {
    const uint8_t step = data[i];
    if (step < 0x80) {
      const std::string unit = hex_bytes(edge_pieces::contexts[step % kinds].unit_hex);
      for (size_t n = step / kinds + 1; n > 0; --n) text += unit;
    } else if (step < 0xC0) {
      text += hex_bytes(edge_pieces::pieces[(step - 0x80u) % piece_count].hex);
    } else if (i + 1 < size && data[++i] != 0) {
      text += static_cast<char>(data[i]);
    }
  }
  return text;
}

const char *everything(const char *text) {
  if (const char *const fault = checks::validation(text)) return fault;
  if (const char *const fault = checks::lossy(text)) return fault;
  return checks::walk(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text = assemble(data, size);
  check_input(everything, reinterpret_cast<const uint8_t *>(text.data()), text.size());
  return 0;
}
