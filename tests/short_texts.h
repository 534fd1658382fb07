// SPDX-License-Identifier: MIT OR Apache-2.0
// Generators of short texts for the exhaustive tests, each text at the end
// of a block of its exact size.
#pragma once

#include <stdlib.h>
#include <string.h>

#include <functional>
#include <string>

#include "checks.h"
#include "support.h"

// Calls `visit` with every text of `length` bytes from 01-FF, in order (the
// last byte changing fastest), each at the end of a block of exactly
// length + 1 bytes. Text number n has the digits of n in base 255, plus one,
// for its bytes.
inline void every_text(size_t length, const std::function<void(const char *)> &visit) {
  char *const block = static_cast<char *>(malloc(length + 1));
  block[length] = '\0';
  size_t count = 1;
  for (size_t i = 0; i < length; ++i) count *= 255;
  for (size_t n = 0; n < count; ++n) {
    size_t digits = n;
    for (size_t i = length; i > 0; --i) {
      block[i - 1] = static_cast<char>(1 + digits % 255);
      digits /= 255;
    }
    visit(block);
  }
  free(block);
}

// A fixed sample of texts of `length` bytes.
inline void sampled_texts(size_t length, size_t count,
                          const std::function<void(const char *)> &visit) {
  char *const block = static_cast<char *>(malloc(length + 1));
  block[length] = '\0';
  uint64_t state = 0x9E3779B97F4A7C15u * length;
  for (size_t n = 0; n < count; ++n) {
    for (size_t i = 0; i < length; ++i) {
      state = state * 6364136223846793005u + 1442695040888963407u;
      // Bytes 01-FF, with the ranges where the rules change twice as likely.
      const unsigned pick = static_cast<unsigned>(state >> 33);
      const unsigned char b = (pick & 1) ? static_cast<unsigned char>(0x7E + (pick >> 1) % 0x82)
                                         : static_cast<unsigned char>(1 + (pick >> 1) % 255);
      block[i] = static_cast<char>(b);
    }
    visit(block);
  }
  free(block);
}

// Every lead byte with every second byte, and values of the third and fourth
// bytes at the edges of their classes.
inline void four_byte_edges(const std::function<void(const char *)> &visit) {
  const unsigned char edges[] = {0x01, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F,
                                 0xA0, 0xBF, 0xC0, 0xC2, 0xE0, 0xF0, 0xFF};
  char *const block = static_cast<char *>(malloc(5));
  block[4] = '\0';
  for (unsigned lead = 1; lead < 256; ++lead) {
    for (unsigned second = 1; second < 256; ++second) {
      for (unsigned char third : edges) {
        for (unsigned char fourth : edges) {
          block[0] = static_cast<char>(lead);
          block[1] = static_cast<char>(second);
          block[2] = static_cast<char>(third);
          block[3] = static_cast<char>(fourth);
          visit(block);
        }
      }
    }
  }
  free(block);
}
