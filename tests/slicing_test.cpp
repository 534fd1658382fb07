// SPDX-License-Identifier: MIT OR Apache-2.0
#include <gtest/gtest.h>

#include "support.h"

namespace {

struct slice_case {
  size_t byte_index;
  size_t byte_len;
  bool ok;
  size_t offset;
  size_t length;
};
const slice_case slice_cases[] = {
    {0, 0, true, 0, 0},         {0, 1, true, 0, 1},
    {0, 3, true, 0, 3},         {1, 2, true, 1, 2},
    {1, 1, false, 0, 0},        {2, 1, false, 0, 0},
    {3, 2, false, 0, 0},        {3, 3, true, 3, 3},
    {6, 4, true, 6, 4},         {6, 100, true, 6, 5},
    {10, 1, true, 10, 1},       {11, 5, true, 11, 0},
    {20, 5, true, 11, 0},       {0, 12, true, 0, 11},
    {1, SIZE_MAX, true, 1, 10}, {SIZE_MAX, SIZE_MAX, true, 11, 0},
    {7, 0, false, 0, 0},        {9, SIZE_MAX, false, 0, 0},
};

TEST(Slicing, FiveCharacters) {
  const heap_text text(hex_bytes(five_chars));
  const utf8_string view = make_utf8_string(text.c_str());
  for (const auto &row : slice_cases) {
    SCOPED_TRACE(std::to_string(row.byte_index) + ", " + std::to_string(row.byte_len));
    const utf8_string slice = slice_utf8_string(view, row.byte_index, row.byte_len);
    if (row.ok) {
      EXPECT_EQ(slice.str, text.c_str() + row.offset);
      EXPECT_EQ(slice.byte_len, row.length);
    } else {
      EXPECT_EQ(slice.str, nullptr);
      EXPECT_EQ(slice.byte_len, 0u);
    }
  }
}

TEST(Slicing, EndPulledBackToAShortView) {
  const heap_text text(hex_bytes(five_chars));
  const utf8_string first_three{text.c_str(), 3};
  const utf8_string slice = slice_utf8_string(first_three, 1, 10);
  EXPECT_EQ(slice.str, text.c_str() + 1);
  EXPECT_EQ(slice.byte_len, 2u);
  // Ending inside a character past the view is refused: the byte after a
  // two-byte view of a, é... is the continuation of é.
  EXPECT_EQ(slice_utf8_string({text.c_str(), 2}, 0, 2).str, nullptr);
}

TEST(Slicing, NullView) {
  const utf8_string slice = slice_utf8_string({nullptr, 0}, 0, 0);
  EXPECT_EQ(slice.str, nullptr);
  EXPECT_EQ(slice.byte_len, 0u);
}

TEST(Boundaries, ContinuationBytesAreNotBoundaries) {
  for (unsigned b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    EXPECT_EQ(is_utf8_char_boundary(&byte), b < 0x80 || b > 0xBF) << b;
  }
}

// Every index and length around a text's ends: a slice succeeds exactly
// when both clamped ends are boundaries, and its ends lie inside the view.
TEST(Slicing, EveryRangeAroundTheEnds) {
  const heap_text text(hex_bytes(five_chars));
  CHECK_TEXT(slices, text.c_str());
}

}  // namespace
