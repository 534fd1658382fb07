// SPDX-License-Identifier: MIT OR Apache-2.0
// The rules of UTF-8 (RFC 3629, section 4), stated once: the byte classes,
// the per-character check that decides what valid means, and the bounds of
// each class of fault, which the vector kernels restate as comparisons.
//
// The well-formed sequences:
//   00-7F
//   C2-DF 80-BF
//   E0 A0-BF 80-BF | E1-EC 80-BF 80-BF | ED 80-9F 80-BF | EE-EF 80-BF 80-BF
//   F0 90-BF 80-BF 80-BF | F1-F3 80-BF 80-BF 80-BF | F4 80-8F 80-BF 80-BF
#ifndef UTF8TEXT_RULES_H
#define UTF8TEXT_RULES_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace utf8text {
namespace {
namespace rules {

using byte = unsigned char;

// The classes of fault, with the bytes that make them:
//   too short      a lead not followed by all its continuation bytes (80-BF)
//   too long       a continuation byte where no lead asks for one
//   overlong       C0 C1, E0 80-9F, F0 80-8F: a shorter form exists
//   surrogate      ED A0-BF: U+D800-U+DFFF
//   too large      F4 90-BF, F5-FF: above U+10FFFF
// C0, C1 and F5-FF never stand in valid text at all.
inline constexpr byte last_ascii = 0x7F;
inline constexpr byte first_continuation = 0x80;
inline constexpr byte last_continuation = 0xBF;
// The last byte that is never valid as a lead below the two-byte ones: C1
// (C0 and C1 would be overlong).
inline constexpr byte last_overlong_lead = 0xC1;
inline constexpr byte last_two_byte_lead = 0xDF;
inline constexpr byte last_three_byte_lead = 0xEF;
inline constexpr byte last_lead = 0xF4;
// Where the leads of two, three and four bytes start, by their top bits
// (110, 1110, 11110), C0 and C1 among them: the walking rule and the search
// for a character cut short go by these.
inline constexpr byte first_two_byte_lead = last_continuation + 1;
inline constexpr byte first_three_byte_lead = last_two_byte_lead + 1;
inline constexpr byte first_four_byte_lead = last_three_byte_lead + 1;
static_assert(first_two_byte_lead == 0xC0 && first_three_byte_lead == 0xE0 &&
              first_four_byte_lead == 0xF0);

// The four leads that narrow the range of the byte after them: two raise
// its floor above 80, two lower its ceiling below BF.
struct raised_floor {
  byte lead;
  byte low;
};
struct lowered_ceiling {
  byte lead;
  byte high;
};
inline constexpr raised_floor overlong_three{0xE0, 0xA0};
inline constexpr lowered_ceiling surrogate{0xED, 0x9F};
inline constexpr raised_floor overlong_four{0xF0, 0x90};
inline constexpr lowered_ceiling too_large{0xF4, 0x8F};

// U+FFFD, the replacement character, in UTF-8: what lossy conversion
// writes for each byte it rejects.
inline constexpr byte replacement_character[] = {0xEF, 0xBF, 0xBD};

constexpr bool is_continuation(byte b) { return b >= first_continuation && b <= last_continuation; }

// Length of the sequence a lead byte starts; 0 for the bytes that never
// lead: continuation bytes, C0 and C1, F5-FF.
constexpr size_t sequence_length(byte lead) {
  if (lead <= last_ascii) return 1;
  if (lead <= last_overlong_lead) return 0;
  if (lead <= last_two_byte_lead) return 2;
  if (lead <= last_three_byte_lead) return 3;
  if (lead <= last_lead) return 4;
  return 0;
}

// The range a second byte must lie in after a lead byte: 80-BF, narrowed
// after E0, ED, F0 and F4.
struct byte_range {
  byte low;
  byte high;
};
constexpr byte_range second_byte_range(byte lead) {
  const byte low = lead == overlong_three.lead  ? overlong_three.low
                   : lead == overlong_four.lead ? overlong_four.low
                                                : first_continuation;
  const byte high = lead == surrogate.lead   ? surrogate.high
                    : lead == too_large.lead ? too_large.high
                                             : last_continuation;
  return {low, high};
}

// The per-character check: the length of the valid character at p, or 0.
// A byte is read only after the one before it proved to be a continuation
// byte, so a sequence cut short by the 0 byte is never read past it. The 0
// byte itself is a valid one-byte character here; callers stop before it.
inline size_t valid_char_length(const byte *p) {
  const size_t length = sequence_length(p[0]);
  if (length < 2) return length;
  // The second byte's range lies within 80-BF, so it also proves that byte
  // a continuation byte before the next one is read.
  const byte_range second = second_byte_range(p[0]);
  if (p[1] < second.low || p[1] > second.high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (!is_continuation(p[i])) return 0;
  }
  return length;
}

// Eight bytes at a time, in a 64-bit word in the machine's byte order.
inline uint64_t load_word(const byte *p) {
  uint64_t word;
  memcpy(&word, p, sizeof word);
  return word;
}
inline constexpr uint64_t high_bits = 0x8080808080808080u;
constexpr bool is_ascii_word(uint64_t word) { return (word & high_bits) == 0; }
// The number of continuation bytes (bit 7 set, bit 6 clear) in a word.
// Written without a bit shifted out or a product that wraps.
constexpr size_t continuation_bytes_in_word(uint64_t word) {
  const uint64_t bit6_up = (word & 0x4040404040404040u) << 1;
  uint64_t marks = (word & ~bit6_up & high_bits) >> 7;
  // One bit at the bottom of each byte, summed into the lowest byte.
  marks += marks >> 32;
  marks += marks >> 16;
  marks += marks >> 8;
  return static_cast<size_t>(marks & 0xFF);
}

}  // namespace rules
}  // namespace
}  // namespace utf8text

#endif
