// SPDX-License-Identifier: MIT OR Apache-2.0
// The class proof: every sequence of five class-end bytes, put across every
// lane edge of the kernels built in, after and before each kind of context,
// checked against the independent rules of oracle.h for every function that
// scans a text. It does not depend on where the library cuts its paths: only
// the kernels' sizes place the sequences, and those come from geometry.h
// through edges_of_this_build() below, the one function here that names them.
//
//   utf8text_class_proof_<kernel> [--every N] [--count-every N]
//       [--short-every N] [--short-lossy-every N] [--scan-every N]
//       [--threads N] [--most-failures N] [--no-walk-class-ends]
//       [--composition N]
//
// --every N validates every N-th sequence (by index) at the lane edges and
// the ends of texts, and converts it lossily in long texts; --count-every N
// counts and indexes every N-th there and converts the texts that end in
// it, and every sequence of the walking rule's class-end bytes (but with
// --no-walk-class-ends); --short-every N checks every N-th in the texts
// shorter than a group, --short-lossy-every N converts every N-th there;
// --scan-every N checks every N-th across the edge of the scan block, whose
// texts are 16 KiB each. --composition N also checks, for every N-th
// sequence, the expected values composed from the oracle's facts of the
// sequence alone against the oracle on the whole texts. Prints what it
// checks, the first disagreements, and ends with the line
// "<kernel> (<build>): N passed, M failed in T s".
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "edge_pieces.h"
#include "geometry.h"
#include "kernel_runs.h"
#include "oracle.h"
#include "support.h"
#include "utf8.h"

namespace {

namespace geometry = utf8text::geometry;

// ---- The bytes.
//
// The rules of RFC 3629 (oracle.h) tell bytes apart only by these classes:
//   00 (the end of the text), 01-7F, 80-8F, 90-9F, A0-BF, C0-C1, C2-DF, E0,
//   E1-EC, ED, EE-EF, F0, F1-F3, F4, F5-FF.
// Every byte of a class plays the same part in every rule: as a lead, as
// the byte after E0, ED, F0 or F4, as a continuation byte or as a byte that
// never occurs. A check that decides by comparing bytes with bounds is right
// for every byte exactly when each of its bounds lies on a class edge. A
// bound moved off its edge, by any amount, puts the end byte of the class
// beside that edge on the wrong side of it: the first or last byte of the
// class the bound moved into. So a check that is right for the lowest and
// the highest byte of every class is right for all 255 non-zero bytes. The
// 0 byte is the end of the text, which every placement below also meets.
constexpr unsigned char class_ends[] = {
    0x01, 0x7F,  // ASCII
    0x80, 0x8F,  // continuation bytes: the second bytes of F4
    0x90, 0x9F,  // the second bytes both of F0 and of ED
    0xA0, 0xBF,  // the second bytes of E0
    0xC0, 0xC1,  // overlong two-byte leads
    0xC2, 0xDF,  // two-byte leads
    0xE0,        // three-byte lead that narrows its second byte from below
    0xE1, 0xEC,  // three-byte leads
    0xED,        // three-byte lead that narrows its second byte from above
    0xEE, 0xEF,  // three-byte leads
    0xF0,        // four-byte lead that narrows its second byte from below
    0xF1, 0xF3,  // four-byte leads
    0xF4,        // four-byte lead that narrows its second byte from above
    0xF5, 0xFF,  // bytes that never occur
};
constexpr size_t classes = sizeof class_ends;
// A byte, the three before it that its rule reads (the lead of a four-byte
// character stands three bytes before its last byte), and one after it.
constexpr size_t window = 5;
constexpr size_t sequences = classes * classes * classes * classes * classes;

// The sequence with index `index`: its first byte is the most significant
// digit in base 24.
void sequence_bytes(size_t index, unsigned char (&out)[window]) {
  for (size_t i = window; i-- > 0; index /= classes) out[i] = class_ends[index % classes];
}

// ---- The lanes of the build under test.

// The sizes one kernel works in: bytes compared at once (`chunk`), proven
// together (`group`) and proven one group after another without being
// judged at once (`block`, the group for a kernel that proves a group at a
// time).
struct lanes {
  const char *kernel;
  size_t chunk;
  size_t group;
  size_t block;
};

// The kernels the proof works with, named as kernel_runs.h names them, with
// their sizes from geometry.h; the block in which the end of a text
// is looked for; and the bytes before a chunk that its check reads. The only
// place here that names geometry.h's sizes: when they change, this changes
// with them, and every placement below follows.
struct build_edges {
  std::vector<lanes> kernels;
  size_t scan_block;
  size_t context;
};
build_edges edges_of(const std::vector<kernel_run> &runs) {
  const auto of = [](const char *name, const geometry::kernel_sizes &k) {
    return lanes{name, k.chunk, k.group, k.block};
  };
  const lanes known[] = {of("portable", geometry::portable), of("sse2", geometry::sse2),
                         of("avx2", geometry::avx2), of("avx512", geometry::avx512)};
  std::vector<lanes> kernels;
  for (const kernel_run &run : runs) {
    bool found = false;
    for (const lanes &k : known) {
      if (run.name == k.kernel) {
        kernels.push_back(k);
        found = true;
      }
    }
    if (!found) {
      fprintf(stderr, "no sizes known for the %s kernel\n", run.name.c_str());
      exit(2);
    }
  }
  return {kernels, geometry::scan_block, geometry::context};
}

// ---- Contexts: whole characters of one kind around the sequence.

// The kinds of context: ASCII, two-, three- and four-byte characters.
std::vector<const edge_pieces::context_kind *> context_kinds() {
  std::vector<const edge_pieces::context_kind *> kinds;
  for (const char *label : {"ascii", "two_byte", "three_byte", "four_byte"}) {
    for (const edge_pieces::context_kind &kind : edge_pieces::contexts) {
      if (strcmp(kind.label, label) == 0) kinds.push_back(&kind);
    }
  }
  return kinds;
}

// Exactly `length` bytes of whole characters of a kind, the ASCII that
// makes up the odd bytes at `pad_at`: 0 (first), 1 (in the middle) or 2
// (last). The sequence always meets the kind's own characters.
std::string whole_chars(const edge_pieces::context_kind &kind, size_t length, int pad_at) {
  const std::string unit = hex_bytes(kind.unit_hex);
  const size_t units = length / unit.size();
  const std::string pad(length % unit.size(), 'x');
  const size_t first = pad_at == 0 ? 0 : pad_at == 1 ? units / 2 : units;
  std::string out;
  for (size_t i = 0; i < first; ++i) out += unit;
  out += pad;
  for (size_t i = first; i < units; ++i) out += unit;
  return out;
}

// ---- What the rules say of one sequence, from oracle.h alone. The context
// around it is whole valid characters, starting with a lead byte, so:
// validation of the text fails first where it fails first in the sequence
// or not at all; lossy(pre + seq + post) = pre + lossy(seq) + post; and the
// walk of the text is that of pre, then the sequence's pieces, the first
// of which, where it starts with a continuation byte, lengthens the last
// character of pre instead, then post. (A character of the context and the
// continuation bytes after it stay far below the walk's cap of 255 bytes.)
struct sequence_facts {
  unsigned char bytes[window + 1];  // and a 0 byte
  bool valid;
  size_t fault;  // the oracle's valid_end
  std::string lossy;
  size_t restart;  // just past the last byte replaced, or 0
  std::vector<oracle::piece> pieces;
  bool starts_with_continuation;
  size_t char_length[window];  // the oracle's char_length at each byte
};

void learn(size_t index, sequence_facts &f) {
  sequence_bytes(index, reinterpret_cast<unsigned char(&)[window]>(f.bytes));
  f.bytes[window] = 0;
  const char *const s = reinterpret_cast<const char *>(f.bytes);
  const oracle::validation v = oracle::validate(s);
  f.valid = v.valid;
  f.fault = v.valid_end;
  f.lossy = oracle::lossy(s);
  f.restart = 0;
  for (size_t i = 0; i < window; ++i) f.char_length[i] = oracle::char_length(f.bytes + i);
  for (size_t i = 0; i < window;) {
    if (f.char_length[i] == 0) {
      f.restart = ++i;
    } else {
      i += f.char_length[i];
    }
  }
  f.pieces = oracle::walk(s);
  f.starts_with_continuation = (f.bytes[0] & 0xC0) == 0x80;
}

// ---- Placements: one text around the sequence, in a heap block of its
// exact size, reused for every sequence by writing the sequence in place.
struct placement {
  std::string label;
  const char *kernel;  // that the library works with on this text
  const edge_pieces::context_kind *kind;
  std::string pre, post;
  // What is checked: validation; strict construction, which is validation
  // again (at the ends of texts, and in texts shorter than a group);
  // counting and indexing; lossy conversion of the one text.
  bool validates, constructs, counts, converts;
  // The oracle's walk of the context, once.
  size_t pre_chars, post_chars;
  oracle::piece pre_last;
};

placement make_placement(const lanes &k, std::string label, const edge_pieces::context_kind &kind,
                         size_t pre_length, size_t post_length, bool constructs) {
  placement p{std::string(k.kernel) + " " + label,
              k.kernel,
              &kind,
              whole_chars(kind, pre_length, 0),
              whole_chars(kind, post_length, 2),
              true,
              constructs,
              true,
              false,
              0,
              0,
              {0, 0}};
  const std::vector<oracle::piece> pre = oracle::walk(p.pre.c_str());
  p.pre_chars = pre.size();
  if (!pre.empty()) p.pre_last = pre.back();
  p.post_chars = oracle::char_count(p.post.c_str());
  return p;
}

std::string edge_label(const char *edge, size_t at, size_t byte) {
  return std::string(edge) + " at " + std::to_string(at) + ", window byte " + std::to_string(byte);
}

// The texts long enough for the vector paths: for each kernel, the window
// across each chunk edge inside the first group, in a text of two groups;
// across the first group edge, with a group and a chunk of text after the
// edge; each with its edge before each of the window's bytes and after the
// last. And at the very end of the text, with the edge of the second group,
// and of the chunk after it, at each of those offsets. For a kernel whose
// block is several groups, also across the first and the last chunk edge
// of its first block and across the block edge, in a text of a block, a
// group and a chunk; and at the very end of two blocks, and of a chunk
// after them.
std::vector<placement> lane_placements(const build_edges &build,
                                       const edge_pieces::context_kind &kind) {
  std::vector<placement> out;
  for (const lanes &k : build.kernels) {
    struct edge {
      const char *name;
      size_t at, length;
      bool ends;
    };
    std::vector<edge> edges;
    for (size_t at = k.chunk; at < k.group; at += k.chunk) {
      edges.push_back({"chunk edge", at, 2 * k.group, false});
    }
    edges.push_back({"group edge", k.group, 2 * k.group + k.chunk, false});
    edges.push_back({"end, group edge", 2 * k.group, 0, true});
    edges.push_back({"end, chunk edge", 2 * k.group + k.chunk, 0, true});
    if (k.block != k.group) {
      // A block of several groups: its chunks are judged together, the
      // first after the block before it and the last before the next, and
      // the text after whole blocks is the last part.
      const size_t length = k.block + k.group + k.chunk;
      edges.push_back({"chunk edge in a block", k.chunk, length, false});
      edges.push_back({"last chunk edge in a block", k.block - k.chunk, length, false});
      edges.push_back({"block edge", k.block, length, false});
      edges.push_back({"end, block edge", 2 * k.block, 0, true});
      edges.push_back({"end, chunk edge after a block", 2 * k.block + k.chunk, 0, true});
    }
    for (const edge &edge : edges) {
      for (size_t e = 0; e <= window; ++e) {
        const size_t start = edge.at - e;
        out.push_back(make_placement(k, edge_label(edge.name, edge.at, e), kind, start,
                                     edge.ends ? 0 : edge.length - start - window, edge.ends));
      }
    }
  }
  return out;
}

// For each kernel, texts of every length from the window's to just below
// its group, and of 255 and 256 bytes, around the longest text a count
// takes as one last part, the window at the end and at the start.
std::vector<placement> short_placements(const build_edges &build,
                                        const edge_pieces::context_kind &kind) {
  std::vector<placement> out;
  for (const lanes &k : build.kernels) {
    std::vector<size_t> lengths;
    for (size_t length = window; length < k.group; ++length) lengths.push_back(length);
    lengths.push_back(UINT8_MAX);
    lengths.push_back(UINT8_MAX + 1);
    for (const size_t length : lengths) {
      const std::string n = std::to_string(length);
      out.push_back(make_placement(k, "text of " + n + " bytes, window at the end", kind,
                                   length - window, 0, true));
      out.push_back(make_placement(k, "text of " + n + " bytes, window at the start", kind, 0,
                                   length - window, true));
    }
  }
  return out;
}

// For each kernel, across the edge of the scan block, with a block and a
// chunk after it.
std::vector<placement> scan_placements(const build_edges &build,
                                       const edge_pieces::context_kind &kind) {
  std::vector<placement> out;
  for (const lanes &k : build.kernels) {
    const size_t tail = k.block + k.chunk;
    for (size_t e = 0; e <= window; ++e) {
      const size_t start = build.scan_block - e;
      out.push_back(make_placement(k,
                                   "scan block edge at " + std::to_string(build.scan_block) +
                                       ", window byte " + std::to_string(e),
                                   kind, start, build.scan_block + tail - start - window, false));
    }
  }
  return out;
}

// Lossy conversion is checked over long texts of many segments, one
// sequence each: after a replaced byte the conversion takes up the text
// afresh from the byte after it, so each sequence is placed by its distance
// from the last byte replaced before it (or the start): `edge - window_byte`
// bytes modulo `group`, with at least `gap` bytes of context before it.
struct lossy_target {
  std::string label;
  const char *kernel;  // that converts the text
  size_t group;
  size_t offset;  // of the window's first byte, modulo group
};
std::vector<lossy_target> lossy_targets(const build_edges &build) {
  std::vector<lossy_target> out;
  for (const lanes &k : build.kernels) {
    for (size_t e = 0; e <= window; ++e) {
      out.push_back({std::string(k.kernel) +
                         " group edge after the last replaced byte, window byte " +
                         std::to_string(e),
                     k.kernel, k.group, (k.group - e) % k.group});
    }
  }
  return out;
}

// ---- Running.

struct options {
  // Without options, the whole proof: validation and lossy conversion of
  // every sequence at every lane edge and end; counting, indexing and lossy
  // conversion at the ends for every sequence of the walking rule's
  // class-end bytes and every 31st of the rest; every 61st sequence in every
  // length below a group (every 499th for lossy conversion there), every
  // 97th across the scan block's edge. Counting every sequence at the lane
  // edges would take twice as long again (under the sanitizers most of an
  // hour on two cores) and tell little more: the walking rule has only three
  // classes of bytes, and every sequence of their end bytes is counted.
  size_t every = 1, count_every = 31, short_every = 61, short_lossy_every = 499, scan_every = 97,
         threads = 2, most_failures = 5;
  bool walk_class_ends = true;
  size_t composition = 0;  // every how many sequences, or never
};

struct tally {
  std::atomic<size_t> passed{0}, failed{0};
  std::mutex print;
};

std::string view_hex(const unsigned char *b, size_t n) {
  return to_hex(std::string_view(reinterpret_cast<const char *>(b), n));
}

// Reports one disagreement; returns whether to go on.
bool report(tally &t, const options &o, const sequence_facts &f, const std::string &where,
            const std::string &what) {
  const size_t failed = ++t.failed;
  if (failed <= o.most_failures) {
    std::lock_guard<std::mutex> lock(t.print);
    printf("FAIL %s, %s: %s\n", view_hex(f.bytes, window).c_str(), where.c_str(), what.c_str());
    fflush(stdout);
  }
  return failed < o.most_failures;
}

std::string got_want(const char *function, const char *field, size_t got, size_t want) {
  return std::string(function) + ": " + field + " " + std::to_string(got) + ", want " +
         std::to_string(want);
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UTF8TEXT_PROOF_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define UTF8TEXT_PROOF_SANITIZED 1
#endif

// One text of a placement, with a sequence written in: its block, of
// exactly the text's size and a 0 byte. In the release build the block
// starts with a few bytes before the text, C2, each asking for a
// continuation byte after it: a kernel that read them as the context of the
// text's first bytes would take a continuation byte there for valid, which
// the proof sees. Under AddressSanitizer the text starts its block, so that
// the sanitizer stops such a read.
#ifdef UTF8TEXT_PROOF_SANITIZED
constexpr size_t before_text = 0;
#else
constexpr size_t before_text = 4;
#endif
class text_block {
 public:
  explicit text_block(const placement &p)
      : place_(&p),
        at_(p.pre.size()),
        length_(p.pre.size() + window + p.post.size()),
        memory_(static_cast<char *>(malloc(before_text + length_ + 1))),
        block_(memory_ + before_text) {
    memset(memory_, 0xC2, before_text);
    memcpy(block_, p.pre.data(), at_);
    memcpy(block_ + at_ + window, p.post.data(), p.post.size());
    block_[length_] = '\0';
  }
  ~text_block() { free(memory_); }
  text_block(const text_block &) = delete;
  text_block &operator=(const text_block &) = delete;
  text_block(text_block &&other) noexcept
      : place_(other.place_),
        at_(other.at_),
        length_(other.length_),
        memory_(other.memory_),
        block_(other.block_) {
    other.memory_ = nullptr;
    other.block_ = nullptr;
  }

  // Checks the text with f's sequence in it; returns a description of the
  // first disagreement, or an empty string.
  std::string check(const sequence_facts &f, bool composition) {
    memcpy(block_ + at_, f.bytes, window);
    const placement &p = *place_;
    if (composition) {
      const std::string fault = check_composition(f);
      if (!fault.empty()) return fault;
    }
    // Validation and strict construction.
    const size_t want_end = f.valid ? length_ : at_ + f.fault;
    if (p.validates) {
      const utf8_validation v = validate_utf8(block_);
      if (v.valid != f.valid) return got_want("validate_utf8", "valid", v.valid, f.valid);
      if (v.valid_end != want_end) {
        return got_want("validate_utf8", "valid_end", v.valid_end, want_end);
      }
    }
    if (p.constructs) {
      const utf8_string s = make_utf8_string(block_);
      if (f.valid ? (s.str != block_ || s.byte_len != length_)
                  : (s.str != nullptr || s.byte_len != 0)) {
        return got_want("make_utf8_string", "byte_len", s.byte_len, f.valid ? length_ : 0);
      }
    }
    if (p.converts) {
      if (const std::string fault = check_lossy(f); !fault.empty()) return fault;
    }
    // Counting, and indexing at the character that holds the window's last
    // byte: its offset tells the count up to it, and its length where the
    // window's characters end.
    if (!p.counts) return std::string();
    const bool merged = f.starts_with_continuation && p.pre_chars != 0;
    const size_t own = f.pieces.size() - merged;  // characters that start in the window
    const utf8_string view{block_, length_};
    const size_t count = utf8_char_count(view);
    const size_t want_count = p.pre_chars + own + p.post_chars;
    if (count != want_count) return got_want("utf8_char_count", "count", count, want_count);
    const oracle::piece &last = f.pieces.back();
    const bool in_pre = merged && f.pieces.size() == 1;
    const size_t want_offset = in_pre ? p.pre_last.offset : at_ + last.offset;
    const size_t want_length = in_pre ? p.pre_last.length + last.length : last.length;
    return check_nth(view, p.pre_chars + own - 1, want_offset, want_length);
  }

  // Lossy conversion of the text: pre + lossy(sequence) + post.
  std::string check_lossy(const sequence_facts &f) const {
    const placement &p = *place_;
    owned_utf8_string owned = make_utf8_string_lossy(block_);
    const size_t want_length = p.pre.size() + f.lossy.size() + p.post.size();
    std::string fault;
    if (owned.str == nullptr) {
      fault = "make_utf8_string_lossy: no result";
    } else if (owned.byte_len != want_length ||
               memcmp(owned.str, p.pre.data(), p.pre.size()) != 0 ||
               memcmp(owned.str + p.pre.size(), f.lossy.data(), f.lossy.size()) != 0 ||
               memcmp(owned.str + p.pre.size() + f.lossy.size(), p.post.data(), p.post.size()) !=
                   0) {
      const std::string got(owned.str, owned.byte_len);
      const std::string want = p.pre + f.lossy + p.post;
      size_t at = 0;
      while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
      const size_t from = at < 8 ? 0 : at - 8;
      const auto shown = [from](const std::string &s) {
        return from < s.size() ? to_hex(std::string_view(s).substr(from, 24)) : "(nothing)";
      };
      fault = "make_utf8_string_lossy: from output byte " + std::to_string(from) + " " +
              shown(got) + ", want " + shown(want) + " (" + std::to_string(got.size()) +
              " bytes, want " + std::to_string(want.size()) + ")";
    }
    free_owned_utf8_string(&owned);
    return fault;
  }

  // nth_utf8_char(view, n) against the character at `want_offset` of
  // `want_length` bytes.
  std::string check_nth(utf8_string view, size_t n, size_t want_offset, size_t want_length) const {
    const utf8_char ch = nth_utf8_char(view, n);
    const size_t got_offset = ch.str == nullptr ? 0 : static_cast<size_t>(ch.str - block_);
    if (ch.str != nullptr && got_offset == want_offset && ch.byte_len == want_length) {
      return std::string();
    }
    const std::string what = "nth_utf8_char(" + std::to_string(n) + ")";
    if (ch.str == nullptr)
      return what + ": no character, want offset " + std::to_string(want_offset);
    if (got_offset != want_offset) return got_want(what.c_str(), "offset", got_offset, want_offset);
    return got_want(what.c_str(), "byte_len", ch.byte_len, want_length);
  }

  // The composed expected values against the oracle on the whole text.
  std::string check_composition(const sequence_facts &f) const {
    const placement &p = *place_;
    const oracle::validation v = oracle::validate(block_);
    if (v.valid != f.valid || v.valid_end != (f.valid ? length_ : at_ + f.fault)) {
      return "composition: validation";
    }
    if (oracle::lossy(block_) != p.pre + f.lossy + p.post) return "composition: lossy";
    const std::vector<oracle::piece> walk = oracle::walk(block_);
    const bool merged = f.starts_with_continuation && p.pre_chars != 0;
    if (walk.size() != p.pre_chars + f.pieces.size() - merged + p.post_chars) {
      return "composition: count";
    }
    const size_t own = f.pieces.size() - merged;
    const oracle::piece &first = walk[p.pre_chars - merged];
    if (first.offset != (merged ? p.pre_last.offset : at_) ||
        first.length != (merged ? p.pre_last.length : 0) + f.pieces[0].length) {
      return "composition: the character at the window's first byte";
    }
    const oracle::piece &last = walk[p.pre_chars + own - 1];
    if (last.offset + last.length != at_ + window) {
      return "composition: the character at the window's last byte";
    }
    for (size_t i = 0; i < window; ++i) {
      if (oracle::char_length(oracle::bytes(block_) + at_ + i) != f.char_length[i]) {
        return "composition: char_length";
      }
    }
    return std::string();
  }

  // The per-character check at each byte of the window, which does not
  // depend on where the window lies.
  std::string check_chars(const sequence_facts &f) {
    memcpy(block_ + at_, f.bytes, window);
    for (size_t i = 0; i < window; ++i) {
      const utf8_validation ch = validate_utf8_char(block_, at_ + i);
      const size_t want_end = at_ + i + f.char_length[i];
      if (ch.valid != (f.char_length[i] != 0)) {
        return got_want("validate_utf8_char", "valid", ch.valid, f.char_length[i] != 0);
      }
      if (ch.valid_end != want_end) {
        return got_want("validate_utf8_char", "valid_end", ch.valid_end, want_end);
      }
    }
    return std::string();
  }

  const placement &place() const { return *place_; }
  size_t length() const { return length_; }
  size_t at() const { return at_; }

 private:
  const placement *place_;
  size_t at_;
  size_t length_;
  char *memory_;
  char *block_;
};

// One long text of segments for lossy conversion, built for a range of
// sequences, and the conversion checked against the composed result.
class lossy_batch {
 public:
  lossy_batch(const edge_pieces::context_kind &kind, const lossy_target &target, size_t gap)
      : target_(&target), gap_(gap) {
    for (size_t length = gap; length < gap + target.group; ++length) {
      gaps_.push_back(whole_chars(kind, length, 1));
    }
    kind_ = &kind;
  }

  void add(const sequence_facts &f, size_t index) {
    const size_t least = text_.size() + gap_;
    const size_t distance = least - anchor_;
    const size_t g = target_->group;
    const size_t start = least + (target_->offset + g - distance % g) % g;
    const std::string &gap = gaps_[start - text_.size() - gap_];
    text_ += gap;
    want_ += gap;
    starts_.push_back({index, want_.size(), start});
    text_.append(reinterpret_cast<const char *>(f.bytes), window);
    want_ += f.lossy;
    if (f.restart != 0) anchor_ = start + f.restart;
  }

  // Converts the text, after a last gap; returns a description of the first
  // difference, with the sequence it falls in, or an empty string.
  std::string check(size_t &index, bool composition) {
    text_ += gaps_[0];
    want_ += gaps_[0];
    const heap_text text(text_);
    owned_utf8_string owned = make_utf8_string_lossy(text.c_str());
    std::string fault;
    if (composition && oracle::lossy(text_.c_str()) != want_) {
      index = starts_.empty() ? 0 : starts_[0].index;
      fault = "composition: the lossy segments";
    } else if (owned.str == nullptr) {
      fault = "make_utf8_string_lossy: no result";
      index = starts_.empty() ? 0 : starts_[0].index;
    } else if (owned.byte_len != want_.size() ||
               memcmp(owned.str, want_.data(), want_.size()) != 0) {
      const size_t n = std::min(owned.byte_len, want_.size());
      size_t at = 0;
      while (at < n && owned.str[at] == want_[at]) ++at;
      size_t k = 0;
      while (k + 1 < starts_.size() && starts_[k + 1].out <= at) ++k;
      index = starts_[k].index;
      const size_t from = starts_[k].out;
      const auto shown = [&](const char *s, size_t len) {
        return from < len ? to_hex(std::string_view(s + from, std::min<size_t>(len - from, 24)))
                          : std::string("(nothing)");
      };
      fault = "make_utf8_string_lossy: output from the segment's window (at byte " +
              std::to_string(starts_[k].in) + " of " + std::to_string(text_.size()) +
              ", differing at output byte " + std::to_string(at) + ") " +
              shown(owned.str, owned.byte_len) + ", want " + shown(want_.data(), want_.size()) +
              "; " + target_->label + ", after " + kind_->label;
    }
    free_owned_utf8_string(&owned);
    text_.clear();
    want_.clear();
    starts_.clear();
    anchor_ = 0;
    return fault;
  }

  size_t segments() const { return starts_.size(); }
  const char *kernel() const { return target_->kernel; }

 private:
  struct segment {
    size_t index;  // of the sequence
    size_t out;    // where its window's output starts
    size_t in;     // where its window starts in the text
  };
  const lossy_target *target_;
  const edge_pieces::context_kind *kind_;
  size_t gap_;
  std::vector<std::string> gaps_;
  std::string text_, want_;
  std::vector<segment> starts_;
  size_t anchor_ = 0;
};

// The walking rule tells bytes apart by fewer classes: 01-7F, 80-BF
// (continuation bytes) and C0-FF. Their end bytes are among the 24.
bool is_walk_class_end(unsigned char b) {
  return b == 0x01 || b == 0x7F || b == 0x80 || b == 0xBF || b == 0xC0 || b == 0xFF;
}

// Placements, and the sequences that meet them: every `every`-th, and,
// where `walk_class_ends`, every sequence of the walking rule's class-end
// bytes.
struct tier {
  const char *name;
  std::vector<placement> placements;
  size_t every;
  bool walk_class_ends;
  bool has(size_t index) const {
    if (index % every == 0) return true;
    if (!walk_class_ends) return false;
    unsigned char b[window];
    sequence_bytes(index, b);
    return std::all_of(b, b + window, is_walk_class_end);
  }
};

// Sequences handed out in blocks to the threads.
constexpr size_t block_size = 4096;

void prove(const std::vector<tier> &tiers, const std::vector<lossy_target> &targets,
           size_t lossy_gap, const options &o, tally &t, std::atomic<size_t> &next) {
  std::vector<std::vector<text_block>> texts(tiers.size());
  for (size_t i = 0; i < tiers.size(); ++i) {
    for (const placement &p : tiers[i].placements) texts[i].emplace_back(p);
  }
  std::vector<lossy_batch> batches;
  for (const edge_pieces::context_kind *kind : context_kinds()) {
    for (const lossy_target &target : targets) batches.emplace_back(*kind, target, lossy_gap);
  }
  sequence_facts f;
  for (;;) {
    const size_t first = next.fetch_add(block_size);
    if (first >= sequences) return;
    const size_t last = std::min(first + block_size, sequences);
    for (size_t index = first; index < last; ++index) {
      if (t.failed >= o.most_failures) return;
      bool learned = false;
      for (size_t i = 0; i < tiers.size(); ++i) {
        if (!tiers[i].has(index)) continue;
        if (!learned) {
          learn(index, f);
          learned = true;
          // The per-character check once, and lossy conversion.
          const std::string fault = texts[i][0].check_chars(f);
          if (!fault.empty() && !report(t, o, f, "in " + texts[i][0].place().label, fault)) return;
          if (i == 0 && index % tiers[0].every == 0) {
            for (lossy_batch &b : batches) b.add(f, index);
          }
        }
        for (text_block &text : texts[i]) {
          use_kernel_named(text.place().kernel);
          const std::string fault = text.check(f, o.composition != 0 && index % o.composition == 0);
          if (fault.empty()) {
            ++t.passed;
            continue;
          }
          const placement &p = text.place();
          const std::string where = p.label + ", after " + p.kind->label + " (" +
                                    std::to_string(text.length()) + " bytes, window at " +
                                    std::to_string(text.at()) + ")";
          if (!report(t, o, f, where, fault)) return;
        }
      }
    }
    for (lossy_batch &b : batches) {
      if (b.segments() == 0) continue;
      const size_t segments = b.segments();
      size_t index = 0;
      use_kernel_named(b.kernel());
      const std::string fault = b.check(index, o.composition != 0);
      if (fault.empty()) {
        t.passed += segments;
        continue;
      }
      sequence_facts g;
      learn(index, g);
      if (!report(t, o, g, "a lossy segment", fault)) return;
    }
  }
}

// "every 31st sequence": n with its ordinal suffix.
std::string ordinal(size_t n) {
  const size_t tens = n % 100, ones = n % 10;
  if (tens >= 11 && tens <= 13) return std::to_string(n) + "th";
  return std::to_string(n) + (ones == 1 ? "st" : ones == 2 ? "nd" : ones == 3 ? "rd" : "th");
}
// "every sequence", "every 31st sequence".
std::string every(size_t n) {
  return n == 1 ? "every sequence" : "every " + ordinal(n) + " sequence";
}

size_t number(const char *arg) {
  char *end = nullptr;
  const unsigned long long n = strtoull(arg, &end, 10);
  if (end == arg || *end != '\0' || n == 0) {
    fprintf(stderr, "not a positive number: %s\n", arg);
    exit(2);
  }
  return static_cast<size_t>(n);
}

#ifdef UTF8TEXT_PROOF_SANITIZED
constexpr const char *build_name = "sanitized";
#else
constexpr const char *build_name = "release";
#endif

// The proof of the build's kernels; ends with the line of its totals and
// returns whether all passed.
bool prove_kernels(const build_edges &build, const options &o) {
  std::string kernel;
  for (const lanes &k : build.kernels)
    kernel += (kernel.empty() ? "" : "+") + std::string(k.kernel);
  std::vector<tier> tiers = {
      {"lane edges and ends, validation", {}, o.every, false},
      {"lane edges and ends, counting and indexing, and lossy conversion at the ends",
       {},
       o.count_every,
       o.walk_class_ends},
      {"texts shorter than a group, but for lossy conversion",
       {},
       o.short_every,
       o.walk_class_ends},
      {"texts shorter than a group, lossy conversion", {}, o.short_lossy_every, false},
      {"scan block edge, validation and counting", {}, o.scan_every, false}};
  size_t lossy_gap = 0;
  for (const lanes &k : build.kernels) lossy_gap = std::max(lossy_gap, k.chunk + build.context);
  for (const edge_pieces::context_kind *kind : context_kinds()) {
    for (placement &p : lane_placements(build, *kind)) {
      p.counts = false;
      tiers[0].placements.push_back(p);
      // Counting there, and lossy conversion of the texts that end in the
      // window.
      p.converts = p.constructs;
      p.validates = p.constructs = false;
      p.counts = true;
      tiers[1].placements.push_back(std::move(p));
    }
    for (placement &p : short_placements(build, *kind)) {
      tiers[2].placements.push_back(p);
      p.validates = p.constructs = p.counts = false;
      p.converts = true;
      tiers[3].placements.push_back(std::move(p));
    }
    for (placement &p : scan_placements(build, *kind)) tiers[4].placements.push_back(std::move(p));
  }
  const std::vector<lossy_target> targets = lossy_targets(build);
  printf("class proof of %s (%s): %zu sequences of %zu class-end bytes\n", kernel.c_str(),
         build_name, sequences, window);
  for (const tier &t : tiers) {
    printf("  %s: %zu texts for %s%s\n", t.name, t.placements.size(), every(t.every).c_str(),
           t.walk_class_ends ? " and each of the walking rule's class-end bytes" : "");
  }
  printf("  lossy conversion: %zu segments for %s\n", targets.size() * context_kinds().size(),
         every(o.every).c_str());
  fflush(stdout);
  const auto begin = std::chrono::steady_clock::now();
  tally t;
  std::atomic<size_t> next{0};
  std::vector<std::thread> threads;
  for (size_t i = 0; i < o.threads; ++i) {
    threads.emplace_back(prove, std::cref(tiers), std::cref(targets), lossy_gap, std::cref(o),
                         std::ref(t), std::ref(next));
  }
  for (std::thread &th : threads) th.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  printf("%s (%s): %zu passed, %zu failed in %.1f s\n", kernel.c_str(), build_name, t.passed.load(),
         t.failed.load(), seconds);
  return t.failed == 0;
}

// The stride from n on that shares no factor with the number of classes.
size_t fair_stride(size_t n) {
  const auto coprime = [](size_t a, size_t b) {
    while (b != 0) {
      const size_t r = a % b;
      a = b;
      b = r;
    }
    return a == 1;
  };
  while (n > 1 && !coprime(n, classes)) ++n;
  return n;
}

}  // namespace

int main(int argc, char **argv) {
  options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--every" && has_value) {
      o.every = number(argv[++i]);
    } else if (arg == "--count-every" && has_value) {
      o.count_every = number(argv[++i]);
    } else if (arg == "--short-every" && has_value) {
      o.short_every = number(argv[++i]);
    } else if (arg == "--short-lossy-every" && has_value) {
      o.short_lossy_every = number(argv[++i]);
    } else if (arg == "--scan-every" && has_value) {
      o.scan_every = number(argv[++i]);
    } else if (arg == "--threads" && has_value) {
      o.threads = number(argv[++i]);
    } else if (arg == "--most-failures" && has_value) {
      o.most_failures = number(argv[++i]);
    } else if (arg == "--no-walk-class-ends") {
      o.walk_class_ends = false;
    } else if (arg == "--composition" && has_value) {
      o.composition = number(argv[++i]);
    } else {
      fprintf(stderr,
              "usage: %s [--every N] [--count-every N] [--short-every N] "
              "[--short-lossy-every N] [--scan-every N] [--threads N] [--most-failures N] "
              "[--no-walk-class-ends] [--composition N]\n",
              argv[0]);
      return 2;
    }
  }
  // A stride that shares a factor with the number of classes would fix the
  // class of the window's last byte: every 3rd sequence, say, ends only in
  // every 3rd class. Each is made coprime with it, so that every class-end
  // byte meets every position of the window.
  for (size_t *stride : {&o.every, &o.count_every, &o.short_every, &o.short_lossy_every,
                         &o.scan_every, &o.composition}) {
    const size_t asked = *stride;
    *stride = fair_stride(*stride);
    if (*stride != asked) {
      printf(
          "every %s sequence asked for, every %s taken: a stride must share no factor with %zu\n",
          ordinal(asked).c_str(), ordinal(*stride).c_str(), classes);
    }
  }
  // Every kernel of the build that the CPU runs, each text given to the
  // one its placement is for.
  const std::vector<kernel_run> runs = kernel_runs();
  if (runs.empty()) return 1;
  for (const kernel_run &run : runs) {
    if (!use_kernel_run(run)) {
      printf("the library refused the %s kernel\n", run.name.c_str());
      return 1;
    }
  }
  return prove_kernels(edges_of(runs), o) ? 0 : 1;
}
