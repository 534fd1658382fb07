// SPDX-License-Identifier: MIT OR Apache-2.0
// Characters and faults at every position the kernels' geometry gives
// meaning to: through two runs of groups from the start of a text, and
// across the edge of the block in which its end is looked for, between
// contexts of every kind, changing kind at the piece. Each text lies at the
// end of its own heap block and is checked against the independent rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "checks.h"
#include "geometry.h"
#include "support.h"

namespace {

namespace geometry = utf8text::geometry;

// The text around a piece. Each kind drives its own branch of the group
// sort: the rules a group is checked by are those that its bytes and the
// context before it need.
struct context_kind {
  const char *label;
  const char *unit_hex;  // whole characters, repeated
  const char *branch;
};
const context_kind contexts[] = {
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
const piece pieces[] = {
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
std::string repeated(const std::string &unit, size_t count) {
  const size_t length = unit.size() * count;
  std::string out = count == 0 ? std::string() : unit;
  out.reserve(length);
  while (out.size() < length) out.append(out, 0, std::min(out.size(), length - out.size()));
  return out;
}

// Exactly `length` bytes of whole characters of a kind: ASCII to make up the
// odd bytes, first, then the kind's characters up to the piece.
std::string context_before(const context_kind &kind, size_t length) {
  const std::string unit = hex_bytes(kind.unit_hex);
  return std::string(length % unit.size(), 'x') + repeated(unit, length / unit.size());
}

// At least `length` bytes of whole characters of a kind.
std::string context_after(const context_kind &kind, size_t length) {
  const std::string unit = hex_bytes(kind.unit_hex);
  return repeated(unit, (length + unit.size() - 1) / unit.size());
}

// Checks one text, and on a fault names the piece and shows the bytes
// around it.
void check_text(const std::string &bytes, const piece &p, size_t at, const context_kind &after,
                const char *(*check)(const char *)) {
  const heap_text text(bytes);
  const char *const fault = check(text.c_str());
  if (fault == nullptr) return;
  const size_t from = at < 8 ? 0 : at - 8;
  FAIL() << fault << ": " << p.label << " at " << at << " before " << after.label << ", in "
         << bytes.size() << " bytes; from byte " << from << ": "
         << to_hex(std::string_view(bytes).substr(from, 32));
}

void PrintTo(const context_kind &kind, std::ostream *out) { *out << kind.label; }

class KernelEdges : public testing::TestWithParam<context_kind> {};

// From the start of a text through two runs of groups and the group after
// them, with a run and a group of text after the piece, and with the piece
// at the end of the text.
TEST_P(KernelEdges, PiecesThroughTwoRunsOfGroups) {
  const context_kind &before = GetParam();
  constexpr size_t last_position = 2 * geometry::run + geometry::group + geometry::context;
  for (const context_kind &after : contexts) {
    const std::string tail = context_after(after, geometry::run + geometry::group);
    for (const piece &p : pieces) {
      const std::string bytes = hex_bytes(p.hex);
      for (size_t at = 0; at <= last_position; ++at) {
        const std::string head = context_before(before, at) + bytes;
        check_text(head + tail, p, at, after, checks::kernel);
        check_text(head, p, at, after, checks::kernel);
        if (HasFailure()) return;
      }
    }
  }
}

// Either side of the scan block's edge, by a group and the context. Only
// validation and counting look for the end a block at a time.
const char *scanning(const char *text) {
  if (const char *const fault = checks::whole_validation(text)) return fault;
  return checks::count(text);
}
TEST_P(KernelEdges, PiecesAcrossTheScanBlockEdge) {
  const context_kind &before = GetParam();
  constexpr size_t reach = geometry::group + geometry::context;
  for (const context_kind &after : contexts) {
    const std::string tail = context_after(after, geometry::group + geometry::chunk);
    for (const piece &p : pieces) {
      const std::string bytes = hex_bytes(p.hex);
      for (size_t at = geometry::scan_block - reach; at <= geometry::scan_block + reach; ++at) {
        check_text(context_before(before, at) + bytes + tail, p, at, after, scanning);
        if (HasFailure()) return;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(After, KernelEdges, testing::ValuesIn(contexts),
                         [](const testing::TestParamInfo<context_kind> &info) {
                           return std::string(info.param.label);
                         });

}  // namespace
