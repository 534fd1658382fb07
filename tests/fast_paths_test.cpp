// SPDX-License-Identifier: MIT OR Apache-2.0
// Short sequences of every kind put at every position of texts long enough
// for the fast paths, which work in chunks and groups.
#include <gtest/gtest.h>

#include "edge_pieces.h"
#include "geometry.h"
#include "short_texts.h"

namespace {

namespace geometry = utf8text::geometry;
// The narrowest vector kernel's sizes: its chunks and groups are the most
// numerous edges in a text.
constexpr geometry::kernel_sizes narrowest = geometry::sse2;

// Texts around which the fast paths work in chunks and groups: all
// ASCII, and a mix of one- to four-byte characters.
constexpr size_t context_length = narrowest.group + narrowest.chunk;
const std::string ascii_context(context_length, 'x');
const std::string mixed_context = edge_pieces::repeated(
    "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xE7\x81\xAB", context_length / 13 + 1);

// Calls `visit` with `piece` put in at every position of the first two
// chunks of each context and across their edges, in an exact-size block.
template <typename Visit>
void at_every_position(const char *piece, Visit visit) {
  const size_t piece_length = strlen(piece);
  for (const std::string *context : {&ascii_context, &mixed_context}) {
    const size_t length = context->size() + piece_length;
    char *const block = static_cast<char *>(malloc(length + 1));
    block[length] = '\0';
    for (size_t at = 0; at <= 2 * narrowest.chunk + 2; ++at) {
      memcpy(block, context->data(), at);
      memcpy(block + at, piece, piece_length);
      memcpy(block + at + piece_length, context->data() + at, context->size() - at);
      visit(block);
    }
    free(block);
  }
}

// Only whole-text validation, for the larger sets.
void expect_validation_agrees(const char *text) {
  const oracle::validation want = oracle::validate(text);
  const utf8_validation got = validate_utf8(text);
  if (got.valid != want.valid || got.valid_end != want.valid_end) {
    FAIL() << "validate_utf8 on " << to_hex(text);
  }
}

TEST(Exhaustive, FastValidationWithEveryPairAtEveryPosition) {
  every_text(2, [](const char *pair) { at_every_position(pair, expect_validation_agrees); });
}

TEST(Exhaustive, FastValidationWithLongSequencesAtEveryPosition) {
  const unsigned char edges[] = {0x41, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0};
  for (unsigned lead = 0xE0; lead <= 0xF5; ++lead) {
    for (unsigned second = 0x7F; second <= 0xC0; ++second) {
      for (unsigned char third : edges) {
        for (unsigned char fourth : {0x41, 0x80, 0xBF, 0xC0}) {
          const char piece[] = {static_cast<char>(lead), static_cast<char>(second),
                                static_cast<char>(third), static_cast<char>(fourth), 0};
          at_every_position(piece, expect_validation_agrees);
        }
      }
    }
  }
}

TEST(Exhaustive, FastLossyWithEveryFaultyPairAtEveryPosition) {
  every_text(2, [](const char *pair) {
    if (static_cast<unsigned char>(pair[0]) < 0x80) return;
    at_every_position(pair, [](const char *text) { CHECK_TEXT(lossy, text); });
  });
}

TEST(Exhaustive, FastWalkingWithEveryPairAndLongRuns) {
  // Counting works on groups: put the pieces at their edges and well inside them, in
  // ASCII and in mixed text.
  for (const std::string *half : {&ascii_context, &mixed_context}) {
    const std::string context = *half + *half;
    every_text(2, [&](const char *pair) {
      for (size_t at : {size_t{0}, narrowest.group - 1, narrowest.group, narrowest.group + 36}) {
        const heap_text text(context.substr(0, at) + pair + context.substr(at));
        CHECK_TEXT(walk, text.c_str());
      }
    });
    for (size_t run = 0; run <= 600; ++run) {
      for (size_t at : {size_t{0}, size_t{1}, narrowest.group, narrowest.group + 6}) {
        const heap_text text(context.substr(0, at) + std::string(run, '\x80') + context.substr(at));
        CHECK_TEXT(walk, text.c_str());
      }
    }
  }
}

// The end of a text is where blocks are cut short: every lead, stray or
// never-valid byte, and every cut-short character, at the end of every
// prefix of the contexts and before their last bytes.
TEST(Exhaustive, FastPathsAtTheEndOfEveryLength) {
  std::vector<std::string> pieces;
  for (unsigned b = 0x80; b <= 0xFF; ++b) pieces.push_back(std::string(1, static_cast<char>(b)));
  for (const auto &row : boundary_chars) {
    const std::string whole = hex_bytes(row.hex);
    for (size_t cut = 1; cut <= whole.size(); ++cut) pieces.push_back(whole.substr(0, cut));
  }
  for (const std::string *context : {&ascii_context, &mixed_context}) {
    for (size_t length = 0; length <= context->size(); ++length) {
      for (const std::string &piece : pieces) {
        for (const std::string &after : {std::string(), std::string("z"), std::string("yz")}) {
          const heap_text text(context->substr(0, length) + piece + after);
          CHECK_TEXT(validation, text.c_str());
          CHECK_TEXT(lossy, text.c_str());
        }
      }
    }
  }
}

// Texts shorter than two chunks are taken as two overlapping words or
// chunks: one stray, never-valid or two-byte character at every position of
// ASCII texts of every such length, so that no byte falls between them.
TEST(Exhaustive, ShortTextsWithOnePieceAtEveryPosition) {
  for (const char *piece : {"\x80", "\xFF", "\xC3\xA9"}) {
    for (size_t length = 0; length <= 2 * geometry::widest.chunk; ++length) {
      for (size_t at = 0; at <= length; ++at) {
        const heap_text text(ascii_context.substr(0, at) + piece +
                             ascii_context.substr(0, length - at));
        CHECK_TEXT(validation, text.c_str());
        CHECK_TEXT(lossy, text.c_str());
      }
    }
  }
}

// ASCII is skipped two groups, a group and a chunk at a time: all-ASCII
// texts of every length within the context's reach of each multiple of
// those strides, for every kernel, up to four of the widest groups.
TEST(Exhaustive, AsciiTextsAroundEveryStride) {
  constexpr size_t reach = geometry::context;
  for (const geometry::kernel_sizes &kernel : {geometry::sse2, geometry::avx2}) {
    for (const size_t stride : {kernel.chunk, kernel.group, 2 * kernel.group}) {
      for (size_t end = stride; end <= 4 * geometry::widest.group; end += stride) {
        for (size_t length = end - reach; length <= end + reach; ++length) {
          const heap_text text(std::string(length, 'x'));
          CHECK_TEXT(validation, text.c_str());
          CHECK_TEXT(lossy, text.c_str());
        }
      }
    }
  }
}

// The text's end is found a scan block at a time: characters and faults
// that straddle the edge of such a block, at every alignment.
TEST(Exhaustive, FastPathsAcrossTheScanBlockEdge) {
  constexpr size_t block = geometry::scan_block;
  std::string body;
  while (body.size() < block + 200) body += mixed_context;
  const std::string faults[] = {"", "\xFF", "\x80", "\xE2\x82", "\xF0\x9F\x98", "\xED\xA0\x80"};
  for (size_t shift = 0; shift < 4; ++shift) {
    const std::string shifted = std::string(shift, 'a') + body;
    for (size_t at = block - 6; at <= block + 6; ++at) {
      for (const std::string &fault : faults) {
        const heap_text text(shifted.substr(0, at) + fault + shifted.substr(at));
        CHECK_TEXT(validation, text.c_str());
        CHECK_TEXT(lossy, text.c_str());
        CHECK_TEXT(walk, text.c_str());
      }
    }
  }
}

}  // namespace
