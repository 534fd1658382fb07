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
#include "edge_pieces.h"
#include "geometry.h"
#include "support.h"

// Parameters print as their label.
namespace edge_pieces {
void PrintTo(const context_kind &kind, std::ostream *out) { *out << kind.label; }
}  // namespace edge_pieces

namespace {

using edge_pieces::context_after;
using edge_pieces::context_before;
using edge_pieces::context_kind;
using edge_pieces::contexts;
using edge_pieces::piece;
using edge_pieces::pieces;
namespace geometry = utf8text::geometry;
// Positions are placed by the largest sizes of any kernel, which take in
// every smaller kernel's edges too.
constexpr geometry::kernel_sizes sizes = geometry::widest;
// A stretch of several groups, through which a kernel's state is carried.
constexpr size_t run = 4 * sizes.group;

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

class KernelEdges : public testing::TestWithParam<context_kind> {};

// From the start of a text through two runs of groups and the group after
// them, with a run and a group of text after the piece, and with the piece
// at the end of the text.
TEST_P(KernelEdges, PiecesThroughTwoRunsOfGroups) {
  const context_kind &before = GetParam();
  constexpr size_t last_position = 2 * run + sizes.group + geometry::context;
  for (const context_kind &after : contexts) {
    const std::string tail = context_after(after, run + sizes.group);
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

// Just before and after the end of the first groups of each kernel, with
// every length of text from there to the end up to a chunk and the context:
// the bytes after a kernel's last whole group are proven apart from it.
TEST_P(KernelEdges, PiecesBeforeEveryShortEnd) {
  const context_kind &before = GetParam();
  std::vector<size_t> group_ends;
  for (const geometry::kernel_sizes &kernel : geometry::all_kernels) {
    for (size_t groups = 1; groups <= 3; ++groups) group_ends.push_back(groups * kernel.group);
  }
  std::sort(group_ends.begin(), group_ends.end());
  group_ends.erase(std::unique(group_ends.begin(), group_ends.end()), group_ends.end());
  constexpr size_t reach = 2 * geometry::context + 2;
  for (const context_kind &after : contexts) {
    for (const piece &p : pieces) {
      const std::string bytes = hex_bytes(p.hex);
      for (const size_t group_end : group_ends) {
        for (size_t at = group_end - reach; at <= group_end + reach; ++at) {
          const std::string head = context_before(before, at) + bytes;
          for (size_t left = 0; left <= sizes.chunk + geometry::context; ++left) {
            check_text(head + context_before(after, left), p, at, after, checks::kernel);
            if (HasFailure()) return;
          }
        }
      }
    }
  }
}

// A text of up to a group is proven at once: up to words_reach as
// words, from two chunks as four chunks, the third and the last placed back
// from the end, each checked after the chunk before it in the text. Every
// piece at every position of texts of each length within the context of
// those edges, for each kernel: the bytes that only the last chunk holds,
// and the context it takes from the chunk before it, meet every piece.
// Each text also ends in a cut-short lead, so that a fault missed before
// it would show as a later first fault.
TEST_P(KernelEdges, PiecesInTextsUpToAGroup) {
  const context_kind &before = GetParam();
  std::vector<size_t> edges = {8};
  for (const geometry::kernel_sizes &kernel : geometry::all_kernels) {
    for (const size_t edge : {2 * kernel.chunk, 3 * kernel.chunk, kernel.group}) {
      edges.push_back(edge);
    }
  }
  std::vector<size_t> lengths;
  for (const size_t edge : edges) {
    for (size_t length = edge - geometry::context - 1; length <= edge + geometry::context;
         ++length) {
      lengths.push_back(length);
    }
  }
  std::sort(lengths.begin(), lengths.end());
  lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
  for (const context_kind &after : contexts) {
    for (const piece &p : pieces) {
      const std::string bytes = hex_bytes(p.hex);
      for (const size_t length : lengths) {
        for (size_t at = 0; at + bytes.size() <= length; ++at) {
          std::string text = context_before(before, at) + bytes +
                             context_before(after, length - at - bytes.size());
          check_text(text, p, at, after, checks::kernel);
          // And with a four-byte lead, cut short, as the last byte: a fault
          // at the end, after which one missed earlier would show.
          if (at + bytes.size() < length) {
            text.back() = '\xF0';
            check_text(text, p, at, after, checks::kernel);
          }
          if (HasFailure()) return;
        }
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
  constexpr size_t reach = sizes.group + geometry::context;
  for (const context_kind &after : contexts) {
    const std::string tail = context_after(after, sizes.group + sizes.chunk);
    for (const piece &p : pieces) {
      const std::string bytes = hex_bytes(p.hex);
      for (size_t at = geometry::scan_block - reach; at <= geometry::scan_block + reach; ++at) {
        check_text(context_before(before, at) + bytes + tail, p, at, after, scanning);
        if (HasFailure()) return;
      }
    }
  }
}

// Texts that end exactly where the first scan block ends, with a piece at
// every position of their last chunk and the context: the scan finds no 0
// byte in the block, and the end is the byte just after it.
TEST_P(KernelEdges, PiecesAtTheEndOfAScanBlock) {
  const context_kind &before = GetParam();
  constexpr size_t reach = sizes.chunk + geometry::context;
  for (const size_t length : {geometry::scan_block}) {
    for (const context_kind &after : contexts) {
      for (const piece &p : pieces) {
        const std::string bytes = hex_bytes(p.hex);
        for (size_t left = 0; left <= reach; ++left) {
          const size_t at = length - bytes.size() - left;
          check_text(context_before(before, at) + bytes + context_before(after, left), p, at, after,
                     scanning);
          if (HasFailure()) return;
        }
      }
    }
  }
}

// Texts of several scan blocks, whose end is found only after two scans or
// more, one of them ending just after a whole block: whole characters, and
// the same with a fault at the very end.
TEST_P(KernelEdges, TextsOfSeveralScanBlocks) {
  const context_kind &kind = GetParam();
  for (const size_t length :
       {2 * geometry::scan_block, 3 * geometry::scan_block + 5, 5 * geometry::scan_block - 1}) {
    const std::string text = context_before(kind, length);
    check_text(text, pieces[0], length, kind, scanning);
    check_text(text + "\xFF", pieces[0], length, kind, scanning);
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(After, KernelEdges, testing::ValuesIn(contexts),
                         [](const testing::TestParamInfo<context_kind> &info) {
                           return std::string(info.param.label);
                         });

}  // namespace
