// SPDX-License-Identifier: MIT OR Apache-2.0
// Helpers shared by the tests: byte strings written in hex, and texts placed
// at the very end of their own heap block.
#pragma once

#include <stdlib.h>
#include <string.h>

#include <string>
#include <string_view>

#include "checks.h"
#include "utf8.h"

// The bytes of hex pairs separated by spaces: "e2 82 ac".
inline std::string hex_bytes(std::string_view hex) {
  std::string out;
  auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (size_t i = 0; i < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<char>(digit(hex[i]) * 16 + digit(hex[i + 1])));
    i += 2;
  }
  return out;
}

inline std::string to_hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// A copy of some bytes and a 0 byte after them, alone in a heap block of
// exactly that size: the sanitizer reports any read past the 0 byte.
class heap_text {
 public:
  explicit heap_text(std::string_view bytes)
      : size_(bytes.size()), block_(static_cast<char *>(malloc(bytes.size() + 1))) {
    memcpy(block_, bytes.data(), size_);
    block_[size_] = '\0';
  }
  ~heap_text() { free(block_); }
  heap_text(const heap_text &) = delete;
  heap_text &operator=(const heap_text &) = delete;

  const char *c_str() const { return block_; }
  size_t size() const { return size_; }

 private:
  size_t size_;
  char *block_;
};

inline std::string owned_bytes(const owned_utf8_string &owned) {
  return owned.str ? std::string(owned.str, owned.byte_len) : std::string();
}

// a, é, €, U+1F600, z: characters at offsets 0, 1, 3, 6 and 10 of 11 bytes,
// one of each length.
inline const char *const five_chars = "61 c3 a9 e2 82 ac f0 9f 98 80 7a";

// Characters at the edges of the encoding's ranges, with their code points.
struct boundary_char {
  const char *hex;
  uint32_t code_point;
};
inline const boundary_char boundary_chars[] = {
    {"01", 0x01},
    {"7f", 0x7F},
    {"c2 80", 0x80},
    {"df bf", 0x7FF},
    {"e0 a0 80", 0x800},
    {"ed 9f bf", 0xD7FF},
    {"ee 80 80", 0xE000},
    {"ef bf bd", 0xFFFD},
    {"ef bf bf", 0xFFFF},
    {"f0 90 80 80", 0x10000},
    {"f4 8f bf bf", 0x10FFFF},
};

// Fails the test when a family's check in checks.h finds a disagreement.
#define CHECK_TEXT(family, text)                          \
  do {                                                    \
    const char *const fault = checks::family(text);       \
    if (fault) FAIL() << fault << " on " << to_hex(text); \
  } while (0)
