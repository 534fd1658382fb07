// SPDX-License-Identifier: MIT OR Apache-2.0
#include <gtest/gtest.h>

#include "support.h"

namespace {

// The first release must leave the record with a null str and length 0. The second call then finds
// no block to free, and a view taken of the released record is null too.
TEST(Records, ReleasingTwiceIsHarmless) {
  const heap_text text("abc");
  owned_utf8_string owned = make_utf8_string_lossy(text.c_str());
  ASSERT_NE(owned.str, nullptr);
  free_owned_utf8_string(&owned);
  EXPECT_EQ(owned.str, nullptr);
  EXPECT_EQ(owned.byte_len, 0u);
  free_owned_utf8_string(&owned);
  EXPECT_EQ(owned.str, nullptr);

  const utf8_string view = as_utf8_string(&owned);
  EXPECT_EQ(view.str, nullptr);
  EXPECT_EQ(view.byte_len, 0u);
}

// The length of 5 has to survive: a null str makes the release leave the record alone, so byte_len
// is cleared only along with a freed block.
TEST(Records, ReleaseLeavesARecordWithoutABlockAsItIs) {
  owned_utf8_string owned{nullptr, 5};
  free_owned_utf8_string(&owned);
  EXPECT_EQ(owned.str, nullptr);
  EXPECT_EQ(owned.byte_len, 5u);
}

TEST(Records, NullRecordPointers) {
  free_owned_utf8_string(nullptr);
  const utf8_string view = as_utf8_string(nullptr);
  EXPECT_EQ(view.str, nullptr);
  EXPECT_EQ(view.byte_len, 0u);
}

// The view borrows the owned block, so it is checked before the release. For ff the replacement
// makes byte_len 3, not the input's 1.
TEST(Records, ViewOfAnOwnedString) {
  for (const char *hex : {"", "61 62 63", "ff"}) {
    SCOPED_TRACE(hex);
    const heap_text text(hex_bytes(hex));
    owned_utf8_string owned = make_utf8_string_lossy(text.c_str());
    const utf8_string view = as_utf8_string(&owned);
    EXPECT_NE(view.str, nullptr);
    EXPECT_EQ(view.str, owned.str);
    EXPECT_EQ(view.byte_len, owned.byte_len);
    free_owned_utf8_string(&owned);
  }
}

}  // namespace
