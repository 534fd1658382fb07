// SPDX-License-Identifier: MIT OR Apache-2.0
// The library against code that no one here wrote: glibc's iconv for
// validity and the offset of the first fault, and glib's g_utf8_make_valid,
// which writes one U+FFFD for each rejected byte as the library does.
#include <errno.h>
#include <gtest/gtest.h>
#include <iconv.h>

#include "short_texts.h"

#ifdef UTF8TEXT_HAVE_GLIB
#include <glib.h>
#endif

namespace {

class Iconv : public ::testing::Test {
 protected:
  void SetUp() override {
    decoder_ = iconv_open("UTF-32LE", "UTF-8");
    ASSERT_NE(decoder_, reinterpret_cast<iconv_t>(-1));
  }
  void TearDown() override { iconv_close(decoder_); }

  // Whether iconv decodes the whole text, and else where it stopped.
  oracle::validation decode(const char *text) {
    char out[64];
    char *in = const_cast<char *>(text);
    size_t in_left = strlen(text);
    char *out_next = out;
    size_t out_left = sizeof out;
    iconv(decoder_, nullptr, nullptr, nullptr, nullptr);
    const bool whole =
        iconv(decoder_, &in, &in_left, &out_next, &out_left) != static_cast<size_t>(-1);
    return {whole, static_cast<size_t>(in - text)};
  }

  void expect_agreement(const char *text) {
    const oracle::validation want = decode(text);
    const utf8_validation got = validate_utf8(text);
    if (got.valid != want.valid || (!want.valid && got.valid_end != want.valid_end)) {
      FAIL() << "iconv disagrees on " << to_hex(text);
    }
  }

  iconv_t decoder_{};
};

TEST_F(Iconv, AgreesOnEveryTextUpToThreeBytes) {
  for (size_t length = 1; length <= 3; ++length) {
    every_text(length, [this](const char *text) { expect_agreement(text); });
  }
}

TEST_F(Iconv, AgreesOnFourByteTexts) {
  four_byte_edges([this](const char *text) { expect_agreement(text); });
}

TEST(Glib, MakeValidAgreesOnEveryTextUpToThreeBytes) {
#ifdef UTF8TEXT_HAVE_GLIB
  for (size_t length = 1; length <= 3; ++length) {
    every_text(length, [](const char *text) {
      owned_utf8_string ours = make_utf8_string_lossy(text);
      gchar *const theirs = g_utf8_make_valid(text, -1);
      const bool same = owned_bytes(ours) == theirs;
      g_free(theirs);
      free_owned_utf8_string(&ours);
      if (!same) FAIL() << "g_utf8_make_valid disagrees on " << to_hex(text);
    });
  }
#else
  GTEST_SKIP() << "glib is not installed (Debian: libglib2.0-dev)";
#endif
}

}  // namespace
