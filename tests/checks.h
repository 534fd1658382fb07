// SPDX-License-Identifier: MIT OR Apache-2.0
// Checks of the library against the independent rules in oracle.h and
// against the properties that tie its functions together, one function per
// family. Each takes a 0-terminated text and returns nullptr when all is
// well, or a description of the first disagreement. The exhaustive tests
// and the fuzz targets share them.
#pragma once

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "oracle.h"
#include "utf8.h"

namespace checks {

// Whole-text validation and strict construction.
inline const char *whole_validation(const char *text) {
  const oracle::validation want = oracle::validate(text);
  const utf8_validation got = validate_utf8(text);
  if (got.valid != want.valid) return "validate_utf8: validity";
  if (got.valid_end != want.valid_end) return "validate_utf8: valid_end";
  const utf8_string view = make_utf8_string(text);
  if (want.valid ? (view.str != text || view.byte_len != strlen(text))
                 : (view.str != nullptr || view.byte_len != 0)) {
    return "make_utf8_string";
  }
  return nullptr;
}

// Whole-text validation, strict construction, and the per-character check at
// every offset of the text up to and including its 0 byte.
inline const char *validation(const char *text) {
  if (const char *const fault = whole_validation(text)) return fault;
  const size_t length = strlen(text);
  for (size_t i = 0; i <= length; ++i) {
    const size_t want_length = oracle::char_length(oracle::bytes(text) + i);
    const utf8_validation ch = validate_utf8_char(text, i);
    if (ch.valid != (want_length != 0)) return "validate_utf8_char: validity";
    if (ch.valid_end != i + want_length) return "validate_utf8_char: valid_end";
  }
  return nullptr;
}

// Lossy conversion: the independent result; valid exactly when the copy
// equals the input; the output valid and at most 3n bytes.
inline const char *lossy(const char *text) {
  const size_t length = strlen(text);
  owned_utf8_string owned = make_utf8_string_lossy(text);
  const char *fault = nullptr;
  if (owned.str == nullptr) return "make_utf8_string_lossy: no result";
  const std::string got(owned.str, owned.byte_len);
  if (got != oracle::lossy(text)) {
    fault = "make_utf8_string_lossy: output";
  } else if (owned.str[owned.byte_len] != '\0') {
    fault = "make_utf8_string_lossy: no 0 byte after the text";
  } else if (owned.byte_len > 3 * length) {
    fault = "make_utf8_string_lossy: longer than 3n";
  } else if (validate_utf8(text).valid != (got == std::string(text, length))) {
    fault = "valid, but the lossy copy differs (or the reverse)";
  } else if (!validate_utf8(owned.str).valid) {
    fault = "lossy output is not valid";
  }
  free_owned_utf8_string(&owned);
  return fault;
}

// The character count of any bytes, valid or not.
inline const char *count(const char *text) {
  if (utf8_char_count({text, strlen(text)}) != oracle::char_count(text)) return "utf8_char_count";
  return nullptr;
}

// Walking, counting, indexing and decoding of any bytes, valid or not.
// Indexing is checked at every index of short texts, or of any text when
// `every_index`; else at the ends and at a stride.
inline const char *walk(const char *text, bool every_index) {
  const std::vector<oracle::piece> want = oracle::walk(text);
  const utf8_string view{text, strlen(text)};
  utf8_char_iter iter = make_utf8_char_iter(view);
  size_t covered = 0;
  for (size_t k = 0; k < want.size(); ++k) {
    const oracle::piece &piece = want[k];
    const utf8_char ch = next_utf8_char(&iter);
    if (ch.str != text + piece.offset) return "next_utf8_char: position";
    if (ch.byte_len != piece.length) return "next_utf8_char: length";
    if (iter.str != ch.str + ch.byte_len) return "next_utf8_char: cursor";
    // Only the first character, or one after a character cut at 255 bytes,
    // may start with a continuation byte.
    const bool may_start_stray = k == 0 || want[k - 1].length == 255;
    if (!may_start_stray && !is_utf8_char_boundary(ch.str)) return "a start is no boundary";
    if (unicode_code_point(ch) != oracle::code_point({ch.str, ch.byte_len})) {
      return "unicode_code_point";
    }
    covered += ch.byte_len;
  }
  const utf8_char end = next_utf8_char(&iter);
  if (end.byte_len != 0 || end.str != text + view.byte_len || iter.str != end.str) {
    return "next_utf8_char: end of the text";
  }
  if (covered != view.byte_len) return "the walk does not cover the text";
  if (utf8_char_count(view) != want.size()) return "utf8_char_count";
  const size_t stride = every_index || want.size() < 64 ? 1 : want.size() / 16;
  for (size_t n = 0; n < want.size(); n += stride) {
    const utf8_char ch = nth_utf8_char(view, n);
    if (ch.str != text + want[n].offset || ch.byte_len != want[n].length) return "nth_utf8_char";
  }
  if (!want.empty()) {
    const utf8_char last = nth_utf8_char(view, want.size() - 1);
    if (last.str != text + want.back().offset) return "nth_utf8_char: last";
  }
  if (nth_utf8_char(view, want.size()).str != nullptr) return "nth_utf8_char: past the end";
  if (nth_utf8_char(view, SIZE_MAX).str != nullptr) return "nth_utf8_char: largest index";
  return nullptr;
}
inline const char *walk(const char *text) { return walk(text, false); }
inline const char *walk_every_index(const char *text) { return walk(text, true); }

// Everything a kernel takes part in: validation, strict construction, lossy
// conversion and counting.
inline const char *kernel(const char *text) {
  if (const char *const fault = whole_validation(text)) return fault;
  if (const char *const fault = lossy(text)) return fault;
  return count(text);
}

// Slicing at indexes and lengths around the ends of the whole view and of
// a view of its first half, and inside them: a slice succeeds exactly when both clamped
// ends are boundaries, and then lies inside the view.
inline const char *slices(const char *text) {
  const size_t whole = strlen(text);
  auto boundary = [](char c) {
    const unsigned char b = static_cast<unsigned char>(c);
    return b < 0x80 || b > 0xBF;
  };
  for (const size_t length : {whole, whole / 2}) {
    const utf8_string view{text, length};
    std::vector<size_t> near_ends = {SIZE_MAX, SIZE_MAX - 1, SIZE_MAX / 2};
    for (size_t i = 0; i <= 4 && i <= length + 2; ++i) near_ends.push_back(i);
    for (size_t i = length > 4 ? length - 4 : 0; i <= length + 2; ++i) near_ends.push_back(i);
    // And positions inside: every byte of the first 64, then a stride.
    for (size_t i = 5; i < length && i < 64; ++i) near_ends.push_back(i);
    for (size_t i = 64; i < length; i += length / 8) near_ends.push_back(i);
    for (const size_t index : near_ends) {
      for (const size_t len : near_ends) {
        const size_t start = index < length ? index : length;
        const size_t end = len < length - start ? start + len : length;
        const utf8_string slice = slice_utf8_string(view, index, len);
        if (boundary(text[start]) && boundary(text[end])) {
          if (slice.str != text + start || slice.byte_len != end - start) return "slice: range";
        } else if (slice.str != nullptr || slice.byte_len != 0) {
          return "slice: should fail";
        }
      }
    }
  }
  return nullptr;
}

}  // namespace checks
