// SPDX-License-Identifier: MIT OR Apache-2.0
// The pieces that the kernels' edges are tested with, and the contexts they
// are put between: the edge tests place them by the kernels' geometry, the
// kernel fuzz target where the fuzzer chooses. A fault that either finds
// becomes a row here.
#pragma once

#include <algorithm>
#include <string>

#include "support.h"

namespace edge_pieces {

// The text around a piece. Each kind drives its own branch of the group
// sort: the rules a group is checked by are those that its bytes and the
// context before it need.
struct context_kind {
  const char *label;
  const char *unit_hex;  // whole characters, repeated
  const char *branch;
};
inline const context_kind contexts[] = {
    {"ascii", "61", "all-ASCII chunks and groups skipped without rules"},
    {"two_byte", "c3 a9", "groups checked for structure alone"},
    {"three_byte", "e7 81 ab", "groups with the E0 and ED rules"},
    {"four_byte", "f0 9f 98 80", "runs of groups with the F0 and F4 rules, no three-byte rules"},
    {"four_and_three_byte", "f0 9f 98 80 e7 81 ab", "runs of groups with every rule"},
};

// The pieces: every character at the edge of a range, and every class of
// fault. A piece whose last character is cut short is cut by whatever
// follows it: the next character, or the end of the text.
struct piece {
  const char *label;
  const char *hex;
};
inline const piece pieces[] = {
    {"U+0080", "c2 80"},
    {"U+07FF", "df bf"},
    {"U+0800", "e0 a0 80"},
    {"U+D7FF", "ed 9f bf"},
    {"U+E000", "ee 80 80"},
    {"U+FFFF", "ef bf bf"},
    {"U+10000", "f0 90 80 80"},
    {"U+10FFFF", "f4 8f bf bf"},
    {"overlong two-byte C0", "c0 af"},
    {"overlong two-byte C1", "c1 bf"},
    {"overlong three-byte, least", "e0 80 80"},
    {"overlong three-byte, most", "e0 9f bf"},
    {"overlong four-byte, least", "f0 80 80 80"},
    {"overlong four-byte, most", "f0 8f bf bf"},
    {"surrogate, least", "ed a0 80"},
    {"surrogate, most", "ed bf bf"},
    {"above U+10FFFF, least", "f4 90 80 80"},
    {"above U+10FFFF, F7", "f7 bf bf bf"},
    {"F5", "f5 80 80 80"},
    {"FF", "ff"},
    {"five-byte form", "f8 88 80 80 80"},
    {"C0 alone", "c0"},
    {"C1 alone", "c1"},
    {"stray continuation 80", "80"},
    {"stray continuation BF", "bf"},
    {"two stray continuations", "80 bf"},
    {"two-byte cut short", "c3"},
    {"three-byte cut short", "e2 82"},
    {"three-byte E0 cut short", "e0 a0"},
    {"three-byte ED cut short", "ed 9f"},
    {"four-byte cut short", "f0 9f 98"},
    {"four-byte F4 cut short", "f4 8f"},
};

// `count` copies of a unit, by doubling.
inline std::string repeated(const std::string &unit, size_t count) {
  const size_t length = unit.size() * count;
  std::string out = count == 0 ? std::string() : unit;
  out.reserve(length);
  while (out.size() < length) out.append(out, 0, std::min(out.size(), length - out.size()));
  return out;
}

// Exactly `length` bytes of whole characters of a kind: ASCII to make up the
// odd bytes, first, then the kind's characters up to the piece.
inline std::string context_before(const context_kind &kind, size_t length) {
  const std::string unit = hex_bytes(kind.unit_hex);
  return std::string(length % unit.size(), 'x') + repeated(unit, length / unit.size());
}

// At least `length` bytes of whole characters of a kind.
inline std::string context_after(const context_kind &kind, size_t length) {
  const std::string unit = hex_bytes(kind.unit_hex);
  return repeated(unit, (length + unit.size() - 1) / unit.size());
}

}  // namespace edge_pieces
