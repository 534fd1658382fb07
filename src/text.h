// SPDX-License-Identifier: MIT OR Apache-2.0
// What the text loops of every kernel share: the front of a text known to
// hold no 0 byte, the walking rule, and the output of lossy conversion.
#ifndef UTF8TEXT_TEXT_H
#define UTF8TEXT_TEXT_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "geometry.h"
#include "rules.h"

namespace utf8text {
namespace {

using rules::byte;

// Whether AddressSanitizer instruments this build: it checks every load,
// which some paths weigh.
#if defined(__SANITIZE_ADDRESS__)
#define UTF8TEXT_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UTF8TEXT_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef UTF8TEXT_ADDRESS_SANITIZER
constexpr bool address_sanitizer = true;
#else
constexpr bool address_sanitizer = false;
#endif

// The kernels there are; each kernel's namespace names itself by its `id`.
enum class kernel { portable, sse2, avx2, avx512 };

inline const byte *bytes(const char *text) { return reinterpret_cast<const byte *>(text); }
inline const char *chars(const byte *text) { return reinterpret_cast<const char *>(text); }

// The front of a 0-terminated text known to hold no 0 byte. It is found with
// memchr a scan block at a time, so that the text is never read past its 0
// byte (memchr stops at the first byte it looks for) and each block is still
// in cache when it is worked on (glibc's memchr goes through a block faster
// than its strnlen). After a whole block of non-zero bytes the next byte is
// still the text's, so it is read too: a text that ends just there is known
// whole at once.
struct scanned_text {
  const byte *end;  // every byte before end is non-zero
  bool complete;    // *end is the text's 0 byte
};

// The text scanned one block on from `from`: where it starts, or where a
// scan stopped short of its end (so at or before its 0 byte).
inline scanned_text scan_block(const byte *from) {
  const void *const zero = memchr(from, 0, geometry::scan_block);
  if (zero != nullptr) return {static_cast<const byte *>(zero), true};
  return {from + geometry::scan_block, from[geometry::scan_block] == 0};
}

// Extends the known front until `wanted` bytes from p are known or the text
// ends. p is a position a loop reached, so every byte before it is non-zero.
inline void scan_ahead(scanned_text &text, const byte *p, size_t wanted) {
  if (text.end < p) text.end = p;
  while (!text.complete && static_cast<size_t>(text.end - p) < wanted) text = scan_block(text.end);
}

// Takes one character from p by the walking rule, which trusts its input:
// the first byte is a lead whatever it is, and the character runs on over
// continuation bytes, at most 255 bytes in all. Moves p past it and returns
// its length; returns 0 at the 0 byte and leaves p there. The 0 byte is not
// a continuation byte, so the walk never passes it.
inline uint8_t take_char(const byte *&p) {
  if (*p == 0) return 0;
  uint8_t length = 1;
  ++p;
  while (length < UINT8_MAX && rules::is_continuation(*p)) {
    ++p;
    ++length;
  }
  return length;
}

// The number of lead (non-continuation) bytes in [p, end): eight bytes at a
// time, then one at a time.
inline size_t leads_before(const byte *p, const byte *end) {
  size_t leads = static_cast<size_t>(end - p);
  for (; end - p >= 8; p += 8) leads -= rules::continuation_bytes_in_word(rules::load_word(p));
  for (; p != end; ++p) leads -= rules::is_continuation(*p);
  return leads;
}

// The characters a walk took, and the end of the last one.
struct walked_chars {
  const byte *end;
  size_t count;
};

// What a count of lead bytes returns where it cannot tell the number of
// characters.
constexpr size_t no_count = SIZE_MAX;

// The lead of the last character before p when it runs on past p: a lead of
// two or more bytes 1 before p, of three or four 2 before, or of four 3
// before; p where there is none. Reads no byte before begin.
inline const byte *start_of_unfinished(const byte *begin, const byte *p) {
  const ptrdiff_t before = p - begin;
  if (before >= 1 && p[-1] >= rules::first_two_byte_lead) return p - 1;
  if (before >= 2 && p[-2] >= rules::first_three_byte_lead) return p - 2;
  if (before >= 3 && p[-3] >= rules::first_four_byte_lead) return p - 3;
  return p;
}

// The `context` bytes before s, in the top bytes of a word (the byte just
// before s in the highest): the context of a chunk read at s. Zeros, and
// nothing read, where s lies `context` bytes or fewer after `from`, or
// before it: a chunk read at `from` has no context, the bytes before it
// being left out; and the SSE2 and AVX2 last part, read back from its end
// to 1 to 3 bytes after `from`, judges lanes 13 or more in alone, whose
// context lies in the register itself.
inline uint32_t context_before(const byte *from, const byte *s) {
  if (s - from <= static_cast<ptrdiff_t>(geometry::context)) return 0;
  // The four bytes before s in one load, the first of them dropped.
  uint32_t four;
  memcpy(&four, s - 4, sizeof four);
  return four & 0xFFFFFF00u;
}

// Lossy conversion's output: the runs of valid text are copied as they are,
// and each byte the per-character check rejects becomes U+FFFD.
struct repair {
  char *out;
  size_t length;
  const byte *run;  // the start of the run not yet copied

  void copy_run(const byte *end) {
    memcpy(out + length, run, static_cast<size_t>(end - run));
    length += static_cast<size_t>(end - run);
  }
  // The byte at `rejected` becomes U+FFFD; the next byte is checked
  // afresh.
  void replace(const byte *rejected) {
    if (rejected != run) copy_run(rejected);
    for (const byte b : rules::replacement_character) out[length++] = static_cast<char>(b);
    run = rejected + 1;
  }
};

}  // namespace
}  // namespace utf8text

#endif
