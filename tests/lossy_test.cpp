// SPDX-License-Identifier: MIT OR Apache-2.0
#include <gtest/gtest.h>

#include "checks.h"
#include "support.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
#define UTF8TEXT_TEST_ALLOCATOR 1
#endif
#endif

#ifdef UTF8TEXT_TEST_ALLOCATOR
// A block larger than this is refused with null rather than a report, so
// that a failed allocation can be tested: no other test here asks for as
// much.
constexpr size_t largest_block_mb = 16;
extern "C" const char *__asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=16";  // largest_block_mb
}
#endif

namespace {

struct lossy_case {
  const char *label;
  const char *in_hex;
  const char *out_hex;
};

#define FFFD "ef bf bd "
const lossy_case lossy_cases[] = {
    {"empty", "", ""},
    {"ascii", "61 62 63", "61 62 63"},
    {"F5-FF", "61 62 ff 63 64", "61 62 " FFFD "63 64"},
    {"truncated at the end", "e2 82", FFFD FFFD},
    {"truncated before ascii", "e2 82 41", FFFD FFFD "41"},
    {"overlong", "c0 af", FFFD FFFD},
    {"overlong three-byte", "e0 80 af", FFFD FFFD FFFD},
    {"surrogate", "ed a0 80", FFFD FFFD FFFD},
    {"stray continuations", "80 80 80", FFFD FFFD FFFD},
    {"above U+10FFFF", "f4 90 80 80", FFFD FFFD FFFD FFFD},
    {"five-byte form", "f8 88 80 80 80", FFFD FFFD FFFD FFFD FFFD},
    {"four-byte then ascii", "f0 9f 98 80 21", "f0 9f 98 80 21"},
    {"a rejected lead, then a valid character", "e2 c3 a9", FFFD "c3 a9"},
    {"a truncated four-byte before a valid one", "f0 9f f0 9f 98 80", FFFD FFFD "f0 9f 98 80"},
    {"U+FFFD itself is kept", "ef bf bd", "ef bf bd"},
};
#undef FFFD

TEST(Lossy, ReplacesEachRejectedByte) {
  for (const auto &row : lossy_cases) {
    SCOPED_TRACE(std::string(row.label) + ": " + row.in_hex);
    const heap_text text(hex_bytes(row.in_hex));
    owned_utf8_string owned = make_utf8_string_lossy(text.c_str());
    ASSERT_NE(owned.str, nullptr);
    EXPECT_EQ(to_hex(owned_bytes(owned)), to_hex(hex_bytes(row.out_hex)));
    EXPECT_EQ(owned.str[owned.byte_len], '\0');
#ifdef UTF8TEXT_TEST_ALLOCATOR
    // One block sized for the worst case, not shrunk.
    EXPECT_EQ(__sanitizer_get_allocated_size(owned.str), 3 * text.size() + 1);
#endif
    free_owned_utf8_string(&owned);
  }
}

TEST(Lossy, AllInvalidTextFillsTheWholeBlock) {
  const heap_text text(hex_bytes("ff fe 80 c0 f5"));
  owned_utf8_string owned = make_utf8_string_lossy(text.c_str());
  EXPECT_EQ(owned.byte_len, 3 * text.size());
  free_owned_utf8_string(&owned);
}

TEST(Lossy, NullTextAllocatesNothing) {
#ifdef UTF8TEXT_TEST_ALLOCATOR
  const size_t before = __sanitizer_get_current_allocated_bytes();
#endif
  const owned_utf8_string owned = make_utf8_string_lossy(nullptr);
  EXPECT_EQ(owned.str, nullptr);
  EXPECT_EQ(owned.byte_len, 0u);
#ifdef UTF8TEXT_TEST_ALLOCATOR
  EXPECT_EQ(__sanitizer_get_current_allocated_bytes(), before);
#endif
}

// Over texts long enough for the fast paths, with a fault at each position:
// the output agrees with the independent rules, is valid, and equals the
// input exactly when the input is valid.
TEST(Lossy, PropertiesOverFaultsAtEveryPosition) {
  const std::string base =
      "Mars \xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 "
      "\xE7\x81\xAB\xE6\x98\x9F red planet, fourth from the Sun. ";
  const std::string valid = base + base + base;
  const char *const faults[] = {"", "\xFF", "\x80", "\xC3", "\xE2\x82", "\xED\xA0\x80", "\xF4\x90"};
  for (size_t at = 0; at <= valid.size(); ++at) {
    for (const char *fault : faults) {
      const std::string input = valid.substr(0, at) + fault + valid.substr(at);
      for (const std::string &text_bytes : {input, valid.substr(0, at) + fault}) {
        const heap_text text(text_bytes);
        CHECK_TEXT(lossy, text.c_str());
      }
    }
  }
}

#ifdef UTF8TEXT_TEST_ALLOCATOR
TEST(Lossy, FailedAllocationGivesTheFailureValue) {
  // Room for three bytes out per byte in is more than the allocator grants.
  const heap_text text(std::string((largest_block_mb << 20) / 3 + 1, 'a'));
  const owned_utf8_string owned = make_utf8_string_lossy(text.c_str());
  EXPECT_EQ(owned.str, nullptr);
  EXPECT_EQ(owned.byte_len, 0u);
}
#endif

}  // namespace
