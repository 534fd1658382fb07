// SPDX-License-Identifier: MIT OR Apache-2.0
#include <gtest/gtest.h>

#include <vector>

#include "oracle.h"
#include "support.h"

namespace {

// Checks walking, counting, indexing and decoding of characters, first against results written out
// by hand and last, over long generated texts, against an independent walk. Expected positions are
// byte offsets added to the text's own address, so the comparisons also prove that characters
// point into the text and not into a copy. Besides valid text, the tests cover empty and null
// input, bytes that are not valid UTF-8, and a slice whose text goes on after it.
struct expected_char {
  size_t offset;
  uint8_t length;
  uint32_t code_point;
};
// Each offset is the sum of the lengths before it: 0, 1, 1 + 2 = 3, 3 + 3 = 6, 6 + 4 = 10. The
// text therefore ends at 10 + 1 = 11.
const expected_char five_expected[] = {
    {0, 1, 0x61}, {1, 2, 0xE9}, {3, 3, 0x20AC}, {6, 4, 0x1F600}, {10, 1, 0x7A}};

TEST(Iteration, WalksFiveCharactersThenStaysAtTheEnd) {
  const heap_text text(hex_bytes(five_chars));
  utf8_char_iter iter = make_utf8_char_iter(make_utf8_string(text.c_str()));
  for (const auto &want : five_expected) {
    const utf8_char ch = next_utf8_char(&iter);
    EXPECT_EQ(ch.str, text.c_str() + want.offset);
    EXPECT_EQ(ch.byte_len, want.length);
    EXPECT_EQ(unicode_code_point(ch), want.code_point);
  }
  // Calls after the last character must not move the cursor: each gives a character of length 0 at
  // offset 11, so a loop can stop on byte_len 0.
  for (int again = 0; again < 3; ++again) {
    const utf8_char end = next_utf8_char(&iter);
    EXPECT_EQ(end.str, text.c_str() + 11);
    EXPECT_EQ(end.byte_len, 0);
    EXPECT_EQ(iter.str, text.c_str() + 11);
  }
}

TEST(Iteration, CountsAndIndexesFiveCharacters) {
  const heap_text text(hex_bytes(five_chars));
  const utf8_string view = make_utf8_string(text.c_str());
  EXPECT_EQ(utf8_char_count(view), 5u);
  for (size_t n = 0; n < 5; ++n) {
    const utf8_char ch = nth_utf8_char(view, n);
    EXPECT_EQ(ch.str, text.c_str() + five_expected[n].offset);
    EXPECT_EQ(ch.byte_len, five_expected[n].length);
  }
  // An index past the last character gives a null str, unlike next_utf8_char, which points at the
  // end of the text.
  for (size_t n : {size_t{5}, size_t{6}, SIZE_MAX}) {
    const utf8_char ch = nth_utf8_char(view, n);
    EXPECT_EQ(ch.str, nullptr);
    EXPECT_EQ(ch.byte_len, 0);
  }
}

TEST(Iteration, EmptyText) {
  const heap_text text("");
  const utf8_string view = make_utf8_string(text.c_str());
  utf8_char_iter iter = make_utf8_char_iter(view);
  const utf8_char ch = next_utf8_char(&iter);
  EXPECT_EQ(ch.str, text.c_str());
  EXPECT_EQ(ch.byte_len, 0);
  EXPECT_EQ(utf8_char_count(view), 0u);
  EXPECT_EQ(nth_utf8_char(view, 0).str, nullptr);
}

TEST(Iteration, NullViewsAndCursorsWalkAsTheEmptyText) {
  const utf8_string failure{nullptr, 0};
  utf8_char_iter iter = make_utf8_char_iter(failure);
  EXPECT_EQ(iter.str, nullptr);
  const utf8_char ch = next_utf8_char(&iter);
  EXPECT_EQ(ch.str, nullptr);
  EXPECT_EQ(ch.byte_len, 0);
  EXPECT_EQ(iter.str, nullptr);
  // A null cursor also counts as being at the end.
  EXPECT_EQ(next_utf8_char(nullptr).byte_len, 0);
  EXPECT_EQ(utf8_char_count(failure), 0u);
  EXPECT_EQ(nth_utf8_char(failure, 0).str, nullptr);
}

TEST(Decoding, BoundaryCodePoints) {
  for (const auto &row : boundary_chars) {
    SCOPED_TRACE(row.hex);
    const heap_text text(hex_bytes(row.hex));
    const utf8_string view = make_utf8_string(text.c_str());
    ASSERT_NE(view.str, nullptr);
    EXPECT_EQ(utf8_char_count(view), 1u);
    const utf8_char ch = nth_utf8_char(view, 0);
    EXPECT_EQ(ch.byte_len, text.size());
    EXPECT_EQ(unicode_code_point(ch), row.code_point);
  }
}

struct decode_case {
  const char *label;
  const char *hex;
  uint8_t byte_len;
  uint32_t code_point;
};
// The lead byte gives its low 7, 5, 4 or 3 bits according to byte_len, and each later byte its low
// 6. So ed a0 80 gives 0xD << 12 | 0x20 << 6 = 0xD800, and a four-byte form holds at most 3 + 18 =
// 21 bits. Lengths 0 and 5 give 0.
const decode_case decode_cases[] = {
    {"masks only: FF as one byte", "ff", 1, 0x7F},
    {"masks only: overlong pair", "c0 af", 2, 0x2F},
    {"masks only: surrogate", "ed a0 80", 3, 0xD800},
    {"masks only: 21 bits at most", "ff bf bf bf", 4, 0x1FFFFF},
    {"length 0 reads nothing", "", 0, 0},
    {"length 5", "f8 88 80 80 80", 5, 0},
};

TEST(Decoding, MasksWithoutChecking) {
  for (const auto &row : decode_cases) {
    SCOPED_TRACE(row.label);
    const heap_text text(hex_bytes(row.hex));
    EXPECT_EQ(unicode_code_point({text.c_str(), row.byte_len}), row.code_point);
  }
  EXPECT_EQ(unicode_code_point({nullptr, 0}), 0u);
}

struct walk_case {
  const char *label;
  std::string bytes;
  std::vector<size_t> lengths;
};

TEST(Iteration, UnvalidatedBytes) {
  // A character is one byte of whatever kind plus the continuation bytes after it, up to 255 bytes
  // in all; the next byte then starts a new one, even if it is a continuation. So 600
  // continuations split into 255 + 255 + 90.
  const walk_case cases[] = {
      {"long run after a lead", hex_bytes("e2 80 80 80 80 80 80 41"), {7, 1}},
      {"stray continuations start a character", hex_bytes("82 82 41"), {2, 1}},
      {"lead bytes that never start a character", hex_bytes("ff c0 f5"), {1, 1, 1}},
      {"254 continuations fit in one character", "a" + std::string(254, '\x80'), {255}},
      {"the 256th byte of a text of 256 starts a character",
       "a" + std::string(255, '\x80'),
       {255, 1}},
      {"the 256th byte starts the next character",
       "a" + std::string(255, '\x80') + "b",
       {255, 1, 1}},
      {"a run of 600 continuations", std::string(600, '\xBF'), {255, 255, 90}},
  };
  for (const auto &row : cases) {
    SCOPED_TRACE(row.label);
    const heap_text text(row.bytes);
    // Filled in by hand, so that these invalid bytes reach the walk without passing through
    // make_utf8_string.
    const utf8_string view{text.c_str(), text.size()};
    utf8_char_iter iter = make_utf8_char_iter(view);
    size_t offset = 0;
    for (size_t length : row.lengths) {
      const utf8_char ch = next_utf8_char(&iter);
      EXPECT_EQ(ch.str, text.c_str() + offset);
      EXPECT_EQ(ch.byte_len, length);
      EXPECT_EQ(iter.str, text.c_str() + offset + length);
      offset += length;
    }
    EXPECT_EQ(next_utf8_char(&iter).byte_len, 0);
    EXPECT_EQ(utf8_char_count(view), row.lengths.size());
    EXPECT_EQ(nth_utf8_char(view, row.lengths.size() - 1).byte_len, row.lengths.back());
    EXPECT_EQ(nth_utf8_char(view, row.lengths.size()).str, nullptr);
  }
}

TEST(Iteration, WalksPastTheEndOfASlice) {
  const heap_text text(hex_bytes(five_chars));
  // The slice holds 3 bytes, two characters, yet the count is 5 and index 4 is found at offset 10:
  // walking stops at the text's null byte, not at byte_len.
  const utf8_string first_two = slice_utf8_string(make_utf8_string(text.c_str()), 0, 3);
  ASSERT_EQ(first_two.byte_len, 3u);
  EXPECT_EQ(utf8_char_count(first_two), 5u);
  EXPECT_EQ(nth_utf8_char(first_two, 4).str, text.c_str() + 10);
}

// Texts long enough for the fast paths: the walk, the count, decoding and
// indexing at every index agree with the independent walk.
TEST(Iteration, PropertiesOverLongTexts) {
  const std::string pieces[] = {
      "a",    "\xC3\xA9", "\xE2\x82\xAC",          "\xF0\x9F\x98\x80",
      "\x80", "\xFF",     std::string(40, '\x80'), std::string(300, '\x81'),
      " "};
  uint32_t seed = 12345;
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    // Gives 0 to 119 pieces, so rounds 0, 120 and 240 try the empty text.
    const size_t count = round % 120;
    for (size_t i = 0; i < count; ++i) {
      // The fixed seed and wrapping unsigned arithmetic give the same texts on every run. The pick
      // comes from the upper bits, as the low bits of such a generator repeat after short periods.
      seed = seed * 1103515245u + 12345u;
      const size_t pick = (seed >> 16) % 64;
      // Picks 0 to 8 take each piece once, and the other 55 of 64 fall on the first four, so valid
      // characters prevail and faults stay scattered among them.
      bytes += pick < 9 ? pieces[pick] : pieces[pick % 4];
    }
    const heap_text text(bytes);
    CHECK_TEXT(walk_every_index, text.c_str());
  }
}

}  // namespace
