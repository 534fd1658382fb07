// SPDX-License-Identifier: MIT OR Apache-2.0
// Every short byte sequence checked against the independent rules of
// oracle.h.
#include <gtest/gtest.h>

#include "short_texts.h"

namespace {

// Hands short null-terminated texts to the validation, lossy, walk and slices checks. Lengths of
// up to three bytes for validation, and up to two for the others, go through every_text; longer
// ones go through sampled_texts with a fixed count, each text reaching its check through a
// callback.
TEST(Exhaustive, ValidationOfEveryTextUpToThreeBytes) {
  for (size_t length = 1; length <= 3; ++length) {
    every_text(length, [](const char *text) { CHECK_TEXT(validation, text); });
  }
}

// Four non-zero bytes can be combined in 255^4, over four billion, ways, so this length gets
// chosen edges and a sample of 200000.
TEST(Exhaustive, ValidationOfFourByteTexts) {
  four_byte_edges([](const char *text) { CHECK_TEXT(validation, text); });
  sampled_texts(4, 200000, [](const char *text) { CHECK_TEXT(validation, text); });
}

TEST(Exhaustive, LossyOfShortTexts) {
  for (size_t length = 1; length <= 2; ++length) {
    every_text(length, [](const char *text) { CHECK_TEXT(lossy, text); });
  }
  for (size_t length = 3; length <= 4; ++length) {
    sampled_texts(length, 200000, [](const char *text) { CHECK_TEXT(lossy, text); });
  }
}

TEST(Exhaustive, WalkingOfShortTexts) {
  for (size_t length = 1; length <= 2; ++length) {
    every_text(length, [](const char *text) { CHECK_TEXT(walk, text); });
  }
  for (size_t length = 3; length <= 4; ++length) {
    sampled_texts(length, 200000, [](const char *text) { CHECK_TEXT(walk, text); });
  }
}

TEST(Exhaustive, SlicingOfShortTexts) {
  for (size_t length = 1; length <= 2; ++length) {
    every_text(length, [](const char *text) { CHECK_TEXT(slices, text); });
  }
  sampled_texts(3, 100000, [](const char *text) { CHECK_TEXT(slices, text); });
}

}  // namespace
