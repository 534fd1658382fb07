// SPDX-License-Identifier: MIT OR Apache-2.0
// An independent statement of the rules, written differently from the
// library's per-character check: a character is decoded first and then
// checked for being the shortest form of a Unicode scalar value. The
// exhaustive tests and the fuzz targets compare the library against it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

namespace oracle {

// Length of the valid character at s, or 0. Reads a byte only after the one
// before it is a continuation byte, so it stops at a 0 byte.
inline size_t char_length(const unsigned char *s) {
  const unsigned lead = s[0];
  size_t length;
  uint32_t value;
  if ((lead & 0x80) == 0) return 1;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
  } else {
    return 0;
  }
  for (size_t i = 1; i < length; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    value = value << 6 | (s[i] & 0x3F);
  }
  const size_t shortest = value < 0x80 ? 1 : value < 0x800 ? 2 : value < 0x10000 ? 3 : 4;
  if (shortest != length) return 0;
  if (value >= 0xD800 && value <= 0xDFFF) return 0;
  if (value > 0x10FFFF) return 0;
  return length;
}

inline const unsigned char *bytes(const char *s) {
  return reinterpret_cast<const unsigned char *>(s);
}

struct validation {
  bool valid;
  size_t valid_end;
};

// Whole 0-terminated text.
inline validation validate(const char *text) {
  size_t i = 0;
  while (text[i] != 0) {
    const size_t length = char_length(bytes(text) + i);
    if (length == 0) return {false, i};
    i += length;
  }
  return {true, i};
}

// One U+FFFD for each byte at which the check fails.
inline std::string lossy(const char *text) {
  std::string out;
  size_t i = 0;
  while (text[i] != 0) {
    const size_t length = char_length(bytes(text) + i);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text + i, length);
      i += length;
    }
  }
  return out;
}

// The walk over unvalidated bytes: every byte that is not a continuation
// byte starts a character, so does the text's first byte, and so does the
// byte after a character that reached 255 bytes. Returns the offsets and
// lengths of the characters.
struct piece {
  size_t offset;
  size_t length;
};
inline std::vector<piece> walk(const char *text) {
  std::vector<piece> pieces;
  for (size_t i = 0; text[i] != 0; ++i) {
    const bool continuation = (bytes(text)[i] & 0xC0) == 0x80;
    if (pieces.empty() || !continuation || pieces.back().length == 255) {
      pieces.push_back({i, 1});
    } else {
      ++pieces.back().length;
    }
  }
  return pieces;
}

// The number of characters the walk yields, by the same rule.
inline size_t char_count(const char *text) {
  size_t count = 0;
  size_t length = 0;  // of the last character
  for (size_t i = 0; text[i] != 0; ++i) {
    const bool continuation = (bytes(text)[i] & 0xC0) == 0x80;
    if (count == 0 || !continuation || length == 255) {
      ++count;
      length = 1;
    } else {
      ++length;
    }
  }
  return count;
}

// The code point of 1 to 4 bytes, computed as a sum of weighted digits.
inline uint32_t code_point(std::string_view ch) {
  static const unsigned lead_bits[] = {0, 7, 5, 4, 3};
  if (ch.empty() || ch.size() > 4) return 0;
  uint32_t value = bytes(ch.data())[0] % (1u << lead_bits[ch.size()]);
  for (size_t i = 1; i < ch.size(); ++i) value = value * 64 + bytes(ch.data())[i] % 64;
  return value;
}

}  // namespace oracle
