// SPDX-License-Identifier: MIT OR Apache-2.0
// utf8text: the library. One per-character check (valid_char_length) decides
// what valid UTF-8 is; whole-text validation and lossy conversion are loops
// over it. The fast paths below only skip bytes that the check would accept
// anyway, and hand everything else back to it.
#include "utf8.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#if defined(__SSE2__) && !defined(UTF8TEXT_PORTABLE)
#define UTF8TEXT_SSE2 1
#include <emmintrin.h>
#else
#define UTF8TEXT_SSE2 0
#endif

namespace {

using byte = unsigned char;

const byte *bytes(const char *text) { return reinterpret_cast<const byte *>(text); }
const char *chars(const byte *text) { return reinterpret_cast<const char *>(text); }

constexpr bool is_continuation(byte b) { return b >= 0x80 && b <= 0xBF; }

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
constexpr size_t scan_block = 16384;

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

constexpr size_t fast_path_bytes = 64;

// Whole ASCII words: every byte below 0x80 is a character of its own.
const byte *skip_ascii_words(const byte *p, const byte *end) {
  constexpr uint64_t high_bits = 0x8080808080808080u;
  while (end - p >= 8) {
    uint64_t word;
    memcpy(&word, p, sizeof word);
    if (word & high_bits) break;
    p += 8;
  }
  return p;
}

#if UTF8TEXT_SSE2

__m128i load16(const byte *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
__m128i bytes16(byte b) { return _mm_set1_epi8(static_cast<char>(b)); }
bool is_ascii16(__m128i v) { return _mm_movemask_epi8(v) == 0; }
// The 64 bytes at p ORed together: their top bits tell whether any is not ASCII.
__m128i or64(const byte *p) {
  return _mm_or_si128(_mm_or_si128(load16(p), load16(p + 16)),
                      _mm_or_si128(load16(p + 32), load16(p + 48)));
}
bool is_ascii64(const byte *p) { return is_ascii16(or64(p)); }
bool is_ascii128(const byte *p) { return is_ascii16(_mm_or_si128(or64(p), or64(p + 64))); }

// The faults of the 16 bytes `cur` against the rules of the per-character
// check, as non-zero lanes, given the bytes 1, 2 and 3 before each lane.
// `three` and `four` say whether leads of three and of four bytes may be
// among these bytes: the rules for leads that are absent are left out.
// Signed byte comparisons: 80-BF are -128..-65. Where a rule looks at a byte
// that must be a continuation byte, a byte that is not one is already a
// structure fault.
template <bool three, bool four>
__m128i chunk_faults(__m128i cur, __m128i before1, __m128i before2, __m128i before3) {
  // A byte must be a continuation byte exactly when a lead of 2 or more
  // bytes stands 1 before it, of 3 or more 2 before, or of 4 3 before.
  __m128i wanted = _mm_subs_epu8(before1, bytes16(0xBF));
  if constexpr (three || four) {
    wanted = _mm_or_si128(wanted, _mm_subs_epu8(before2, bytes16(0xDF)));
  }
  if constexpr (four) {
    wanted = _mm_or_si128(wanted, _mm_subs_epu8(before3, bytes16(0xEF)));
  }
  const __m128i must_continue = _mm_cmpgt_epi8(wanted, _mm_setzero_si128());
  const __m128i continues = _mm_cmplt_epi8(cur, bytes16(0xC0));
  // C0 and C1 never occur.
  __m128i faults = _mm_or_si128(_mm_xor_si128(must_continue, continues),
                                _mm_cmpeq_epi8(_mm_and_si128(cur, bytes16(0xFE)), bytes16(0xC0)));
  if constexpr (three) {
    // E0 A0-BF (no overlong forms), ED 80-9F (no surrogates).
    const __m128i below_a0 = _mm_cmplt_epi8(cur, bytes16(0xA0));
    faults = _mm_or_si128(
        faults, _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(before1, bytes16(0xE0)), below_a0),
                             _mm_andnot_si128(below_a0, _mm_cmpeq_epi8(before1, bytes16(0xED)))));
  }
  if constexpr (four) {
    // F5-FF never occur; F0 90-BF (no overlong forms), F4 80-8F (nothing
    // above U+10FFFF).
    const __m128i below_90 = _mm_cmplt_epi8(cur, bytes16(0x90));
    faults = _mm_or_si128(
        _mm_or_si128(faults, _mm_subs_epu8(cur, bytes16(0xF4))),
        _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(before1, bytes16(0xF0)), below_90),
                     _mm_andnot_si128(below_90, _mm_cmpeq_epi8(before1, bytes16(0xF4)))));
  }
  return faults;
}

// The faults of the 16 bytes at p, read with the 3 bytes before them, which
// must be whole valid characters or part of the bytes being proven.
template <bool three, bool four>
__m128i chunk_faults(const byte *p) {
  return chunk_faults<three, four>(load16(p), load16(p - 1), load16(p - 2), load16(p - 3));
}

// The faults of the 16 bytes at p read as the start of a text: nothing
// before them asks for a continuation byte.
__m128i first_chunk_faults(const byte *p) {
  const __m128i cur = load16(p);
  return chunk_faults<true, true>(cur, _mm_slli_si128(cur, 1), _mm_slli_si128(cur, 2),
                                  _mm_slli_si128(cur, 3));
}

// Bit i set where lane i holds a fault.
unsigned fault_lanes(__m128i faults) {
  return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(faults, _mm_setzero_si128()))) &
         0xFFFFu;
}
bool any_fault(__m128i faults) { return fault_lanes(faults) != 0; }

template <bool three, bool four>
bool group_has_fault(const byte *p) {
  return any_fault(_mm_or_si128(
      _mm_or_si128(chunk_faults<three, four>(p), chunk_faults<three, four>(p + 16)),
      _mm_or_si128(chunk_faults<three, four>(p + 32), chunk_faults<three, four>(p + 48))));
}

// Whether any lane of v is at least `floor` (0x80 or more): v - (floor -
// 0x80), saturated at 0, has its top bit set exactly there.
bool any_at_least(__m128i v, byte floor) {
  return _mm_movemask_epi8(_mm_subs_epu8(v, bytes16(static_cast<byte>(floor - 0x80)))) != 0;
}

// Whether any of the n bytes at p or the 3 before them, n a multiple of 16,
// is E0-EF. XOR with 0x10 moves E0-EF alone to F0-FF.
bool has_three_byte_leads(const byte *p, size_t n) {
  const __m128i swap = bytes16(0x10);
  __m128i largest = _mm_xor_si128(load16(p - 3), swap);
  for (size_t i = 0; i < n; i += 16) {
    largest = _mm_max_epu8(largest, _mm_xor_si128(load16(p + i), swap));
  }
  return any_at_least(largest, 0xF0);
}

// p follows 3 or more proven bytes. Returns the lead of the last character
// before p when that character runs on past p, else p.
const byte *start_of_unfinished(const byte *p) {
  if (p[-1] >= 0xC0) return p - 1;
  if (p[-2] >= 0xE0) return p - 2;
  if (p[-3] >= 0xF0) return p - 3;
  return p;
}

// Whether the n < 64 bytes at p are whole valid characters, proven on a
// copy in a zeroed block: the zeros after the copy read as ASCII, so a
// character cut short by its end is a fault, and the zeros before it as the
// end of whole characters where fewer than 3 proven bytes precede p.
bool padded_valid(const byte *proven, const byte *p, size_t n) {
  constexpr size_t front = 16;
  byte block[front + 64];
  for (size_t i = 0; i < sizeof block; i += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(block + i), _mm_setzero_si128());
  }
  const size_t context = p - proven < 3 ? static_cast<size_t>(p - proven) : 3;
  memcpy(block + front - context, p - context, context + n);
  // Up to and including position n, the first zero after the copy, where a
  // character cut short by the end shows.
  __m128i faults = _mm_setzero_si128();
  for (size_t i = 0; i <= n; i += 16) {
    faults = _mm_or_si128(faults, chunk_faults<true, true>(block + front + i));
  }
  return !any_fault(faults);
}

// From p, which starts a character, skips whole characters of [p, end) that
// are proven valid by comparisons, and returns where the per-character
// check must take over: a character start, at most end. The bytes from
// `proven` to p must be whole valid characters; the checks read up to 3 of
// them for context.
const byte *skip_valid(const byte *proven, const byte *p, const byte *end) {
  while (end - p >= 128 && is_ascii128(p)) p += 128;
  while (end - p >= 64 && is_ascii64(p)) p += 64;
  while (end - p >= 16 && is_ascii16(load16(p))) p += 16;
  if (p - proven < 3 && end - p >= 64) {
    // The first 16 bytes, proven without context; the lanes before a fault
    // hold whole valid characters but for one that may run on into it.
    const unsigned faults = fault_lanes(first_chunk_faults(p));
    const int proven_lanes = faults == 0 ? 16 : __builtin_ctz(faults);
    if (proven_lanes >= 3) p = start_of_unfinished(p + proven_lanes);
  }
  if (p - proven >= 3) {
    // 64 bytes at a time, each group checked by the rules that its bytes and
    // the 3 before them can need; characters may run across groups.
    const byte *const mixed = p;
    while (end - p >= 64) {
      const __m128i largest =
          _mm_max_epu8(_mm_max_epu8(_mm_max_epu8(load16(p), load16(p + 16)),
                                    _mm_max_epu8(load16(p + 32), load16(p + 48))),
                       load16(p - 3));
      if (_mm_movemask_epi8(largest) == 0) {
        p += 64;
      } else if (!any_at_least(largest, 0xE0)) {
        if (group_has_fault<false, false>(p)) break;
        p += 64;
      } else if (!any_at_least(largest, 0xF0)) {
        if (group_has_fault<true, false>(p)) break;
        p += 64;
      } else {
        // Text with four-byte characters tends to go on with them: the next
        // groups go without being sorted, but for whether they hold
        // three-byte leads too.
        const size_t run = end - p >= 256 ? 256 : 64;
        const byte *const run_end = p + run;
        if (has_three_byte_leads(p, run)) {
          while (p != run_end && !group_has_fault<true, true>(p)) p += 64;
        } else {
          while (p != run_end && !group_has_fault<false, true>(p)) p += 64;
        }
        if (p != run_end) break;
      }
    }
    if (p != mixed) p = start_of_unfinished(p);
    // Fewer than 64 bytes left, or a fault ahead: 16 at a time.
    while (end - p >= 16) {
      const unsigned faults = fault_lanes(chunk_faults<true, true>(p));
      if (faults != 0) {
        // Up to the faulty lane, but for a character that runs on into it.
        p = start_of_unfinished(p + __builtin_ctz(faults));
        break;
      }
      p += 16;
      if (end - p < 16) p = start_of_unfinished(p);
    }
  }
  if (end - p < 64 && padded_valid(proven, p, static_cast<size_t>(end - p))) return end;
  return skip_ascii_words(p, end);
}

// Counts the lead (non-continuation) bytes of the 64 bytes at p.
size_t count_leads64(const byte *p) {
  const __m128i below_continuation = bytes16(0xBF);  // -65: leads compare greater
  __m128i minus_leads = _mm_cmpgt_epi8(load16(p), below_continuation);
  for (int i = 16; i < 64; i += 16) {
    minus_leads = _mm_add_epi8(minus_leads, _mm_cmpgt_epi8(load16(p + i), below_continuation));
  }
  const __m128i zero = _mm_setzero_si128();
  const __m128i sums = _mm_sad_epu8(_mm_sub_epi8(zero, minus_leads), zero);
  // Two sums of at most 32 each, in the low and the high half.
  return static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
         static_cast<size_t>(_mm_extract_epi16(sums, 4));
}

#else

const byte *skip_valid(const byte *, const byte *p, const byte *end) {
  return skip_ascii_words(p, end);
}

// Counts the lead (non-continuation) bytes of the 64 bytes at p.
size_t count_leads64(const byte *p) {
  constexpr uint64_t high_bits = 0x8080808080808080u;
  size_t continuations = 0;
  for (int i = 0; i < 64; i += 8) {
    uint64_t word;
    memcpy(&word, p + i, sizeof word);
    // Bit 7 set and bit 6 clear: a continuation byte.
    const uint64_t marks = (word & ~(word << 1) & high_bits) >> 7;
    continuations += static_cast<size_t>((marks * 0x0101010101010101u) >> 56);
  }
  return 64 - continuations;
}

#endif

// From p, a lead byte, counts the characters that start in whole 64-byte
// blocks before `end`: on such text every lead byte starts one. Stops
// before a block that would bring the count above `most`, and before a block
// with no lead byte, where a run of continuation bytes may outgrow the
// 255-byte cap of a character. Leaves p at a lead byte and returns the
// number of characters before it, which is less than `most`.
size_t count_chars_fast(const byte *&p, const byte *end, size_t most) {
  const byte *q = p;
  size_t counted = 0;
  while (end - q >= 64) {
    const size_t leads = count_leads64(q);
    if (leads == 0 || leads > most - counted) break;
    counted += leads;
    q += 64;
  }
  if (q != p) {
    // The last lead counted starts a character that may run on past q.
    do --q;
    while (is_continuation(*q));
    --counted;
  }
  p = q;
  return counted;
}

// Walks at most `most` characters from p, as repeated next_utf8_char calls
// would, and returns how many it walked; p is left after the last one.
size_t walk_chars(const byte *&p, size_t most) {
  if (most == 0 || *p == 0) return 0;
  // The first bytes one at a time, so that a short text is done before a
  // scan ahead would pay: the first byte starts a character whatever it is,
  // and so does every lead byte, as no character reaches 255 bytes here.
  const byte *const start = p;
  size_t walked = 1;
  for (++p; p - start < static_cast<ptrdiff_t>(fast_path_bytes); ++p) {
    if (*p == 0) return walked;
    walked += !is_continuation(*p);
    // p starts the character after the last one to walk.
    if (walked > most) return most;
  }
  if (is_continuation(*p)) {
    // Back to the start of the character p is in, to walk it again.
    do --p;
    while (p != start && is_continuation(*p));
    --walked;
  }
  scanned_text text{p, false};
  while (walked < most) {
    scan_ahead(text, p, fast_path_bytes);
    if (!is_continuation(*p) && text.end - p >= static_cast<ptrdiff_t>(fast_path_bytes)) {
      walked += count_chars_fast(p, text.end, most - walked);
    }
    if (take_char(p) == 0) break;
    ++walked;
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
  const byte *p = begin;
  scanned_text text{begin, false};
  for (;;) {
    scan_ahead(text, p, fast_path_bytes);
    p = skip_valid(begin, p, text.end);
    const size_t offset = static_cast<size_t>(p - begin);
    if (*p == 0) return {true, offset};
    const utf8_validation ch = validate_utf8_char(str, offset);
    if (!ch.valid) return ch;
    p = begin + ch.valid_end;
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
  while (p < end) {
    // The run of valid characters from p, moved with one copy. A valid
    // character holds no 0 byte, so it ends at or before `end`.
    const byte *const run = p;
    for (;;) {
      p = skip_valid(run, p, end);
      const size_t char_length = p < end ? valid_char_length(p) : 0;
      if (char_length == 0) break;
      p += char_length;
    }
    const size_t run_length = static_cast<size_t>(p - run);
    memcpy(out + out_len, run, run_length);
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
