// SPDX-License-Identifier: MIT OR Apache-2.0
#include <gtest/gtest.h>

#include "support.h"

namespace {

// valid_end is the length of the valid prefix. On failure that is where the first bad character
// starts, not the byte that breaks it: 61 e2 82 41 goes wrong at offset 3 but gives 1.
struct validation_case {
  const char *label;
  const char *hex;
  bool valid;
  size_t valid_end;
};

// The overlong rows hold the largest value that fits a shorter form: e0 9f bf decodes to 0x7FF,
// which two bytes can hold, and f0 8f bf bf to 0xFFFF, which three can. f4 90 80 80 decodes to
// 0x110000, one past the last code point.
const validation_case validation_cases[] = {
    {"empty", "", true, 0},
    {"ascii", "61 62 63", true, 3},
    {"two-byte inside ascii", "61 c3 a9 62", true, 4},
    {"F5-FF", "61 62 ff 63 64", false, 2},
    {"truncated at the end", "e2 82", false, 0},
    {"truncated before ascii", "61 e2 82 41", false, 1},
    {"surrogate", "78 ed a0 80 79", false, 1},
    {"surrogate, last", "ed bf bf", false, 0},
    {"overlong C0", "c0 af", false, 0},
    {"overlong C1", "c1 bf", false, 0},
    {"overlong E0", "e0 9f bf", false, 0},
    {"overlong F0", "f0 8f bf bf", false, 0},
    {"above U+10FFFF", "f4 90 80 80", false, 0},
    {"F5-FF", "f5 80 80 80", false, 0},
    {"F5-FF", "f8 88 80 80 80", false, 0},
    {"stray continuation", "80", false, 0},
    {"stray continuation", "bf", false, 0},
    {"stray continuation after a character", "c3 a9 a9", false, 2},
    {"lead without continuation", "c3 41", false, 0},
    {"four-byte truncated by the end", "f0 9f 98", false, 0},
    {"four-byte then ascii", "f0 9f 98 80 21", true, 5},
    {"five characters", "61 c3 a9 e2 82 ac f0 9f 98 80 7a", true, 11},
    {"noncharacter U+FFFE", "ef bf be", true, 3},
};

TEST(Validation, WholeTextAndStrictConstruction) {
  for (const auto &row : validation_cases) {
    SCOPED_TRACE(std::string(row.label) + ": " + row.hex);
    const heap_text text(hex_bytes(row.hex));
    const utf8_validation result = validate_utf8(text.c_str());
    EXPECT_EQ(result.valid, row.valid);
    EXPECT_EQ(result.valid_end, row.valid_end);

    // The strict constructor must accept exactly the texts that validate. Its view points into the
    // text itself, so the text has to outlive it.
    const utf8_string view = make_utf8_string(text.c_str());
    if (row.valid) {
      EXPECT_EQ(view.str, text.c_str());
      EXPECT_EQ(view.byte_len, row.valid_end);
    } else {
      EXPECT_EQ(view.str, nullptr);
      EXPECT_EQ(view.byte_len, 0u);
    }
  }
}

TEST(Validation, BoundaryCharactersAndTheirTruncations) {
  for (const auto &row : boundary_chars) {
    SCOPED_TRACE(row.hex);
    const std::string whole = hex_bytes(row.hex);
    const heap_text text(whole);
    EXPECT_TRUE(validate_utf8(text.c_str()).valid);
    EXPECT_EQ(validate_utf8(text.c_str()).valid_end, whole.size());
    // Every proper prefix of a multi-byte character is cut short, alone and
    // before ASCII.
    for (size_t cut = 1; cut < whole.size(); ++cut) {
      // The 0 byte that heap_text appends is what cuts the character short here. One-byte rows
      // never enter this loop.
      const heap_text alone(whole.substr(0, cut));
      EXPECT_FALSE(validate_utf8(alone.c_str()).valid);
      EXPECT_EQ(validate_utf8(alone.c_str()).valid_end, 0u);
      // The a is valid by itself, so the fault moves to offset 1. The b is no continuation byte
      // and must not be taken into the character.
      const heap_text before_ascii("a" + whole.substr(0, cut) + "b");
      EXPECT_FALSE(validate_utf8(before_ascii.c_str()).valid);
      EXPECT_EQ(validate_utf8(before_ascii.c_str()).valid_end, 1u);
    }
  }
}

// Null text and empty text both give valid_end 0, so only the valid flag tells them apart.
TEST(Validation, NullText) {
  const utf8_validation result = validate_utf8(nullptr);
  EXPECT_FALSE(result.valid);
  EXPECT_EQ(result.valid_end, 0u);
  const utf8_string view = make_utf8_string(nullptr);
  EXPECT_EQ(view.str, nullptr);
  EXPECT_EQ(view.byte_len, 0u);
}

// A null str is the sign of failure. Callers must test str, because byte_len is 0 in both cases.
TEST(Validation, EmptyTextIsAViewNotAFailure) {
  const heap_text text("");
  const utf8_string view = make_utf8_string(text.c_str());
  EXPECT_EQ(view.str, text.c_str());
  EXPECT_EQ(view.byte_len, 0u);
}

// valid_end counts from the start of the text, not from offset: offset plus the character's length
// on success, offset itself on failure.
struct char_case {
  const char *label;
  const char *hex;
  size_t offset;
  bool valid;
  size_t valid_end;
};

// Offset 1 of the text 41 is its terminating 0 byte, which passes as a character and gives 2, one
// more than the text's length.
const char_case char_cases[] = {
    {"ascii", "41", 0, true, 1},
    {"the 0 byte is a one-byte character", "41", 1, true, 2},
    {"two-byte at an offset", "41 c3 a9", 1, true, 3},
    {"three-byte", "e2 82 ac", 0, true, 3},
    {"four-byte at an offset", "41 42 f0 9f 98 80", 2, true, 6},
    {"stray continuation", "c3 a9", 1, false, 1},
    {"truncated by the 0 byte", "41 e2 82", 1, false, 1},
    {"surrogate", "ed a0 80", 0, false, 0},
    {"overlong", "e0 80 80", 0, false, 0},
    {"above U+10FFFF", "f4 90 80 80", 0, false, 0},
    {"F5-FF", "ff", 0, false, 0},
    {"C0", "c0 80", 0, false, 0},
    {"only the character at the offset counts", "41 c3 a9 ff", 1, true, 3},
};

TEST(Validation, OneCharacterAtAnOffset) {
  for (const auto &row : char_cases) {
    SCOPED_TRACE(std::string(row.label) + ": " + row.hex);
    const heap_text text(hex_bytes(row.hex));
    const utf8_validation result = validate_utf8_char(text.c_str(), row.offset);
    EXPECT_EQ(result.valid, row.valid);
    EXPECT_EQ(result.valid_end, row.valid_end);
  }
}

}  // namespace
