// SPDX-License-Identifier: MIT OR Apache-2.0
// utf8text: the library. One per-character check (valid_char_length) decides
// what valid UTF-8 is; whole-text validation and lossy conversion are loops
// over it. The fast paths below only skip bytes that the check would accept
// anyway, and hand everything else back to it.
#include "utf8.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "geometry.h"

// The kernels built in. The portable one where UTF8TEXT_PORTABLE asks for it
// or the target lacks SSE2; SSE2 alone where UTF8TEXT_NO_AVX2 asks for it;
// AVX2 alone where the compiler targets it; else SSE2 and AVX2 side by side,
// where the C library tells which CPU features are active (glibc 2.33 and
// later), and SSE2 alone where it cannot.
#if defined(UTF8TEXT_PORTABLE) || !defined(__SSE2__)
#define UTF8TEXT_WITH_SSE2 0
#define UTF8TEXT_WITH_AVX2 0
#elif defined(UTF8TEXT_NO_AVX2)
#define UTF8TEXT_WITH_SSE2 1
#define UTF8TEXT_WITH_AVX2 0
#elif defined(__AVX2__)
#define UTF8TEXT_WITH_SSE2 0
#define UTF8TEXT_WITH_AVX2 1
#elif __has_include(<sys/platform/x86.h>)
#define UTF8TEXT_WITH_SSE2 1
#define UTF8TEXT_WITH_AVX2 1
// A C header: its inline functions return _Bool, C's name for bool, which
// clang does not know in C++; it stands for bool for the length of the
// include.
#define _Bool bool  // NOLINT(bugprone-reserved-identifier)
#include <sys/platform/x86.h>
#undef _Bool
#else
#define UTF8TEXT_WITH_SSE2 1
#define UTF8TEXT_WITH_AVX2 0
#endif
#if UTF8TEXT_WITH_SSE2 || UTF8TEXT_WITH_AVX2
#include <immintrin.h>
#endif

namespace {

using byte = unsigned char;
using utf8text::geometry::chunk;
using utf8text::geometry::context;
using utf8text::geometry::group;
using utf8text::geometry::scan_block;

const byte *bytes(const char *text) { return reinterpret_cast<const byte *>(text); }
const char *chars(const byte *text) { return reinterpret_cast<const char *>(text); }

constexpr bool is_continuation(byte b) { return b >= 0x80 && b <= 0xBF; }

// Eight bytes at a time, in a 64-bit word: the 8 at p, in the machine's
// byte order.
constexpr uint64_t high_bits = 0x8080808080808080u;
constexpr bool is_ascii_word(uint64_t word) { return (word & high_bits) == 0; }
uint64_t load_word(const byte *p) {
  uint64_t word;
  memcpy(&word, p, sizeof word);
  return word;
}
// The number of continuation bytes (bit 7 set, bit 6 clear) among them.
constexpr size_t continuation_bytes_in_word(uint64_t word) {
  const uint64_t marks = (word & ~(word << 1) & high_bits) >> 7;
  // One bit at the bottom of each byte, summed into the top byte.
  return static_cast<size_t>((marks * 0x0101010101010101u) >> 56);
}

// The number of lead (non-continuation) bytes in [p, end): eight bytes at a
// time, then one at a time.
size_t leads_before(const byte *p, const byte *end) {
  size_t leads = static_cast<size_t>(end - p);
  for (; end - p >= 8; p += 8) leads -= continuation_bytes_in_word(load_word(p));
  for (; p != end; ++p) leads -= is_continuation(*p);
  return leads;
}

// What a count of lead bytes returns where it cannot tell the number of
// characters.
constexpr size_t no_count = SIZE_MAX;

// A count of lead bytes, and the end of the bytes counted.
struct counted_leads {
  const byte *end;
  size_t leads;
};

// Length of the sequence a lead byte starts, by RFC 3629; 0 for the bytes
// that never lead: continuation bytes, the overlong leads C0 and C1, and
// F5-FF, which would encode values above U+10FFFF.
constexpr size_t sequence_length(byte lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xC2) return 0;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF5) return 4;
  return 0;
}

// The range a second byte must lie in after a lead byte. Only four leads
// narrow it: E0 and F0 would otherwise allow overlong forms, ED the
// surrogates U+D800-U+DFFF, F4 values above U+10FFFF.
struct byte_range {
  byte low;
  byte high;
};
constexpr byte_range second_byte_range(byte lead) {
  const byte low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  const byte high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  return {low, high};
}

// The per-character check: the length of the valid character at p, or 0.
// The well-formed sequences (RFC 3629, section 4):
//   00-7F
//   C2-DF 80-BF
//   E0 A0-BF 80-BF | E1-EC 80-BF 80-BF | ED 80-9F 80-BF | EE-EF 80-BF 80-BF
//   F0 90-BF 80-BF 80-BF | F1-F3 80-BF 80-BF 80-BF | F4 80-8F 80-BF 80-BF
// A byte is read only after the one before it proved to be a continuation
// byte, so a sequence cut short by the 0 byte is never read past it.
size_t valid_char_length(const byte *p) {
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

// Takes one character from p by the walking rule, which trusts its input:
// the first byte is a lead whatever it is, and the character runs on over
// continuation bytes, at most 255 bytes in all. Moves p past it and returns
// its length; returns 0 at the 0 byte and leaves p there.
uint8_t take_char(const byte *&p) {
  if (*p == 0) return 0;
  uint8_t length = 1;
  ++p;
  while (length < UINT8_MAX && is_continuation(*p)) {
    ++p;
    ++length;
  }
  return length;
}

// The front of a 0-terminated text known to hold no 0 byte. It is found with
// strnlen a block at a time, so that the text is never read past its 0 byte
// and each block is still in cache when it is worked on.
struct scanned_text {
  const byte *end;  // every byte before end is non-zero
  bool complete;    // *end is the text's 0 byte
};

// Extends the known front until `wanted` bytes from p are known or the text
// ends. p is a position a walk reached, so every byte before it is non-zero.
void scan_ahead(scanned_text &text, const byte *p, size_t wanted) {
  if (text.end < p) text.end = p;
  while (!text.complete && static_cast<size_t>(text.end - p) < wanted) {
    const size_t found = strnlen(chars(text.end), scan_block);
    text.end += found;
    text.complete = found < scan_block;
  }
}

// The kernels. Each defines, for the text functions below:
//
//   skip_valid(proven, p, end): from p, which starts a character, skips
//     whole characters of [p, end) that the per-character check would accept
//     and returns where that check must take over: a character start, at
//     most end, and end only when every byte before it is proven. The bytes
//     from `proven` to p are whole valid characters, which a kernel may
//     read: the `context` bytes before a chunk, or a chunk read back from
//     end. It reads no byte before `proven` and none at or after end.
//   count_leads(p, end, most): from p counts the lead (non-continuation)
//     bytes of [p, end) a block at a time, whole groups of the kernel's own
//     size and then at most one half group, and stops before a block with
//     none or one that would bring the count above `most`. Returns the end
//     of the blocks counted and their count.
//   count_all_leads(p, end): returns the number of lead bytes in [p, end),
//     or no_count where a whole group of the kernel's own size from p on
//     holds none.
//
// Each kernel lives in a namespace of its own. Every kernel is tested with
// the same tests; a kernel may only be faster.
#if UTF8TEXT_WITH_SSE2
#include "kernel_sse2.h"
#endif
#if UTF8TEXT_WITH_AVX2
#include "kernel_avx2.h"
#endif
#if !UTF8TEXT_WITH_SSE2 && !UTF8TEXT_WITH_AVX2
#include "kernel_portable.h"
#endif

// The kernel used without asking the CPU.
#if UTF8TEXT_WITH_SSE2
namespace fixed_kernel = sse2;
#elif UTF8TEXT_WITH_AVX2
namespace fixed_kernel = avx2;
#else
namespace fixed_kernel = portable;
#endif

// The kernel that a call works with. Where SSE2 and AVX2 are both built in,
// the CPU is asked whether AVX2 is active (a few nanoseconds, through the C
// library) once in a call, and only when a stretch of text long enough to
// repay the question lies ahead: the library keeps no data, so the answer
// lives as long as the call. Elsewhere the one kernel built in serves.
class kernel_choice {
 public:
  const byte *skip_valid(const byte *proven, const byte *p, const byte *end) {
#if UTF8TEXT_WITH_SSE2 && UTF8TEXT_WITH_AVX2
    if (has_avx2(end - p)) return avx2::skip_valid(proven, p, end);
#endif
    return fixed_kernel::skip_valid(proven, p, end);
  }
  counted_leads count_leads(const byte *p, const byte *end, size_t most) {
#if UTF8TEXT_WITH_SSE2 && UTF8TEXT_WITH_AVX2
    if (has_avx2(end - p)) return avx2::count_leads(p, end, most);
#endif
    return fixed_kernel::count_leads(p, end, most);
  }
  size_t count_all_leads(const byte *p, const byte *end) {
#if UTF8TEXT_WITH_SSE2 && UTF8TEXT_WITH_AVX2
    if (has_avx2(end - p)) return avx2::count_all_leads(p, end);
#endif
    return fixed_kernel::count_all_leads(p, end);
  }

 private:
#if UTF8TEXT_WITH_SSE2 && UTF8TEXT_WITH_AVX2
  // Two AVX2 groups: from here on AVX2 saves more on text of many-byte
  // characters than the question costs (a few nanoseconds), and on ASCII
  // loses little; below it SSE2 is done about as soon.
  static constexpr ptrdiff_t worth_asking = 2 * utf8text::geometry::avx2.group;
  enum class answer { not_asked, yes, no };
  answer avx2_active = answer::not_asked;

  bool has_avx2(ptrdiff_t ahead) {
    if (avx2_active == answer::not_asked && ahead >= worth_asking) {
      avx2_active = CPU_FEATURE_ACTIVE(AVX2) ? answer::yes : answer::no;
    }
    return avx2_active == answer::yes;
  }
#endif
};

// skip_valid for what is shorter than 8 bytes, where a kernel's setup
// costs more than it saves, and for what a kernel leaves: the per-character
// check itself, with a byte comparison for each ASCII byte. May return a
// position past end when a valid character runs on over it.
const byte *skip_valid_short(const byte *p, const byte *end) {
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    const size_t length = valid_char_length(p);
    if (length == 0) break;
    p += length;
  }
  return p;
}

// skip_valid for a group or less: the kernel built in, which needs no
// question to the CPU, where 8 bytes or more are left, then the short one up
// to the first fault.
const byte *skip_valid_few(const byte *proven, const byte *p, const byte *end) {
  if (end - p >= 8) p = fixed_kernel::skip_valid(proven, p, end);
  return skip_valid_short(p, end);
}

// skip_valid for any stretch: the kernel of the call's choice where a group
// or more is left.
[[gnu::always_inline]] inline const byte *skip_valid_any(kernel_choice &kernel, const byte *proven,
                                                         const byte *p, const byte *end) {
  if (end - p < static_cast<ptrdiff_t>(group)) return skip_valid_few(proven, p, end);
  return skip_valid_short(kernel.skip_valid(proven, p, end), end);
}

// From p, a lead byte, counts the characters that start in the kernel's
// blocks before `end`: on such text every lead byte starts one. Stops
// before a block that would bring the count above `most`, and before a block
// with no lead byte, where a run of continuation bytes may outgrow the
// 255-byte cap of a character. Leaves p at a lead byte and returns the
// number of characters before it, which is less than `most`.
size_t count_chars_fast(kernel_choice &kernel, const byte *&p, const byte *end, size_t most) {
  const counted_leads counted = kernel.count_leads(p, end, most);
  if (counted.end == p) return 0;
  // The last lead counted starts a character that may run on past the
  // blocks counted.
  const byte *q = counted.end;
  do --q;
  while (is_continuation(*q));
  p = q;
  return counted.leads - 1;
}

// Walks at most `most` characters from p, as repeated next_utf8_char calls
// would, and returns how many it walked; p is left after the last one.
[[gnu::always_inline]] inline size_t walk_chars(const byte *&p, size_t most) {
  // The first block is scanned at once: most texts end in it.
  const size_t scanned = strnlen(chars(p), scan_block);
  scanned_text text{p + scanned, scanned < scan_block};
  kernel_choice kernel;
  size_t walked = 0;
  while (walked < most) {
    if (!is_continuation(*p)) {
      // The end in sight, and no more bytes to it than characters still to
      // walk: from a lead byte, each lead starts a character, unless a run
      // of continuation bytes outgrows the cap, which only a whole group
      // without a lead can hold.
      const auto left = static_cast<size_t>(text.end - p);
      if (text.complete && left <= most - walked) {
        const size_t rest = kernel.count_all_leads(p, text.end);
        if (rest != no_count) {
          p = text.end;
          return walked + rest;
        }
      }
      if (left >= group) {
        walked += count_chars_fast(kernel, p, text.end, most - walked);
      } else if (text.complete) {
        // Less than a group to the end, where no character reaches the cap.
        while (walked < most && take_char(p) != 0) ++walked;
        return walked;
      }
    }
    if (take_char(p) == 0) break;
    ++walked;
    scan_ahead(text, p, group);
  }
  return walked;
}

// The failure values, built where they are returned: the library keeps no
// data of its own.
constexpr utf8_string no_string() { return {nullptr, 0}; }
constexpr utf8_char no_char() { return {nullptr, 0}; }

}  // namespace

extern "C" {

utf8_validation validate_utf8_char(const char *str, size_t offset) {
  const size_t length = valid_char_length(bytes(str) + offset);
  if (length == 0) return {false, offset};
  return {true, offset + length};
}

utf8_validation validate_utf8(const char *str) {
  if (str == nullptr) return {false, 0};
  const byte *const begin = bytes(str);
  // The first block is scanned at once: most texts end in it.
  const size_t scanned = strnlen(str, scan_block);
  const byte *p = begin;
  // Most texts are short and valid: one of at most a group is proven at
  // once, without a kernel to choose, and its length is the result.
  if (scanned <= group) {
    p = skip_valid_few(begin, begin, begin + scanned);
    if (p == begin + scanned) return {true, scanned};
  }
  scanned_text text{begin + scanned, scanned < scan_block};
  kernel_choice kernel;
  for (;;) {
    p = skip_valid_any(kernel, begin, p, text.end);
    const size_t offset = static_cast<size_t>(p - begin);
    if (*p == 0) return {true, offset};
    const utf8_validation ch = validate_utf8_char(str, offset);
    if (!ch.valid) return ch;
    p = begin + ch.valid_end;
    scan_ahead(text, p, group);
  }
}

utf8_string make_utf8_string(const char *str) {
  const utf8_validation result = validate_utf8(str);
  if (!result.valid) return no_string();
  return {str, result.valid_end};
}

owned_utf8_string make_utf8_string_lossy(const char *str) {
  if (str == nullptr) return {nullptr, 0};
  const size_t length = strlen(str);
  // Room for the worst case, three bytes out for every byte in.
  if (length > (SIZE_MAX - 1) / 3) return {nullptr, 0};
  char *const out = static_cast<char *>(malloc(3 * length + 1));
  if (out == nullptr) return {nullptr, 0};
  const byte *const end = bytes(str) + length;
  const byte *p = bytes(str);
  size_t out_len = 0;
  kernel_choice kernel;
  while (p < end) {
    // The run of valid characters from p, moved with one copy. A valid
    // character holds no 0 byte, so it ends at or before `end`.
    const byte *const valid_run = p;
    p = skip_valid_any(kernel, valid_run, p, end);
    const size_t run_length = static_cast<size_t>(p - valid_run);
    memcpy(out + out_len, valid_run, run_length);
    out_len += run_length;
    if (p < end) {
      // One U+FFFD for the byte the check rejects; the next byte is checked
      // afresh.
      out[out_len++] = static_cast<char>(0xEF);
      out[out_len++] = static_cast<char>(0xBF);
      out[out_len++] = static_cast<char>(0xBD);
      ++p;
    }
  }
  out[out_len] = '\0';
  return {out, out_len};
}

utf8_string as_utf8_string(const owned_utf8_string *owned) {
  if (owned == nullptr) return no_string();
  return {owned->str, owned->byte_len};
}

void free_owned_utf8_string(owned_utf8_string *owned) {
  if (owned == nullptr || owned->str == nullptr) return;
  free(owned->str);
  *owned = {nullptr, 0};
}

utf8_char_iter make_utf8_char_iter(utf8_string view) { return {view.str}; }

utf8_char next_utf8_char(utf8_char_iter *iter) {
  if (iter == nullptr || iter->str == nullptr) return no_char();
  const char *const start = iter->str;
  const byte *p = bytes(start);
  const uint8_t length = take_char(p);
  iter->str = chars(p);
  return {start, length};
}

utf8_char nth_utf8_char(utf8_string view, size_t n) {
  if (view.str == nullptr) return no_char();
  // Walk past n characters; n + 1 is never formed, so the largest n simply
  // runs to the end of the text.
  const byte *p = bytes(view.str);
  if (walk_chars(p, n) < n) return no_char();
  const char *const start = chars(p);
  const uint8_t length = take_char(p);
  if (length == 0) return no_char();
  return {start, length};
}

size_t utf8_char_count(utf8_string view) {
  if (view.str == nullptr) return 0;
  const byte *p = bytes(view.str);
  return walk_chars(p, SIZE_MAX);
}

uint32_t unicode_code_point(utf8_char ch) {
  const byte *const b = bytes(ch.str);
  if (ch.byte_len == 1) return b[0] & 0x7Fu;
  if (ch.byte_len == 2) return (b[0] & 0x1Fu) << 6 | (b[1] & 0x3Fu);
  if (ch.byte_len == 3) return (b[0] & 0x0Fu) << 12 | (b[1] & 0x3Fu) << 6 | (b[2] & 0x3Fu);
  if (ch.byte_len == 4) {
    return (b[0] & 0x07u) << 18 | (b[1] & 0x3Fu) << 12 | (b[2] & 0x3Fu) << 6 | (b[3] & 0x3Fu);
  }
  return 0;
}

bool is_utf8_char_boundary(const char *byte) { return !is_continuation(bytes(byte)[0]); }

utf8_string slice_utf8_string(utf8_string view, size_t byte_index, size_t byte_len) {
  if (view.str == nullptr) return no_string();
  const size_t start = byte_index < view.byte_len ? byte_index : view.byte_len;
  if (!is_utf8_char_boundary(view.str + start)) return no_string();
  const size_t room = view.byte_len - start;
  const size_t end = start + (byte_len < room ? byte_len : room);
  // At the view's end this reads the byte just after it, which every view
  // the library makes has: the 0 byte, or the next byte of the text.
  if (!is_utf8_char_boundary(view.str + end)) return no_string();
  return {view.str + start, end - start};
}

}  // extern "C"
