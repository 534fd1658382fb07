/* SPDX-License-Identifier: MIT OR Apache-2.0 */
/* utf8text: validation, lossy repair, walking and slicing of UTF-8 text.
 *
 * Texts are byte strings ended by their first 0 byte, as C programs hold
 * them. Every function that walks a text stops at that byte and never hands
 * it out as part of a character; a multi-byte sequence cut short by it is
 * never read past it, because 0 is not a continuation byte (0x80-0xBF).
 * So a file or buffer that may hold 0 bytes is not one text: each 0 byte in
 * it is a valid character (U+0000), and the bytes between them are texts of
 * their own, each ended by the 0 byte after it (as the source tree's
 * examples/check_file.c checks a file).
 *
 * Views (utf8_string, utf8_char, utf8_char_iter) borrow the caller's bytes:
 * they are valid only while those bytes live and stay unchanged. An
 * owned_utf8_string owns one heap block from malloc; release it once with
 * free_owned_utf8_string. Failure is told by the value returned: a record
 * whose str is NULL and whose length is 0. Nothing is allocated except by
 * make_utf8_string_lossy, and the library keeps no state, so calls on
 * different data may run on any number of threads at once.
 *
 * Validity is that of RFC 3629: at most four bytes per character, no
 * overlong forms, no surrogates (U+D800-U+DFFF), nothing above U+10FFFF.
 * The walking functions do not validate: give them validated views. */
#ifndef UTF8TEXT_UTF8_H
#define UTF8TEXT_UTF8_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A borrowed view of text: byte_len bytes from str, not counting the 0 byte.
 * The failure value is {NULL, 0}; an empty view that is not a failure has a
 * non-null str. */
typedef struct utf8_string {
  const char *str;
  size_t byte_len;
} utf8_string;

/* A text that owns its heap block; str is NULL when nothing is owned. The
 * byte after the byte_len bytes of text is 0; the block may be larger.
 * Copies share one block, and exactly one of them is released. The empty
 * value {NULL, 0} owns nothing: make_utf8_string_lossy returns it when it
 * fails, and free_owned_utf8_string leaves it. */
typedef struct owned_utf8_string {
  char *str;
  size_t byte_len;
} owned_utf8_string;

/* The result of a validation: whether the bytes are valid and the offset
 * just past the part found valid (the offset of the fault when not valid). */
typedef struct utf8_validation {
  bool valid;
  size_t valid_end;
} utf8_validation;

/* One character inside a text: its first byte and its length in bytes. A
 * byte_len of 0 means there is no character (the end of a walk). */
typedef struct utf8_char {
  const char *str;
  uint8_t byte_len;
} utf8_char;

/* A cursor over a text: the next byte to read. It never passes the 0 byte. */
typedef struct utf8_char_iter {
  const char *str;
} utf8_char_iter;

/* Returns {true, offset + length} when one valid character starts at byte
 * `offset` of `str`, else {false, offset}. The 0 byte counts as a valid
 * one-byte character. `str` must not be NULL and `offset` must lie within
 * the text, at most at its 0 byte. Borrows `str` for the call. */
utf8_validation validate_utf8_char(const char *str, size_t offset);

/* Returns {true, length} when the whole text is valid, else {false, offset
 * of the first invalid sequence}, which is also the length of the valid
 * prefix. A NULL `str` gives {false, 0}. Borrows `str` for the call. */
utf8_validation validate_utf8(const char *str);

/* Returns a view of the caller's bytes when the text is valid, else the
 * failure value {NULL, 0} (also for NULL). Nothing is copied: the view
 * borrows `str` for as long as it is used. */
utf8_string make_utf8_string(const char *str);

/* Returns a new heap copy of the text in which every byte at which the
 * character check fails is replaced by U+FFFD (EF BF BD); valid input comes
 * back byte for byte. Each replaced byte becomes three, so the copy is
 * longer than the text by twice the bytes replaced, and as long only when
 * nothing was. The block holds 3n + 1 bytes for a text of n bytes, valid or
 * not, and is not shrunk: a large text is better checked first, or repaired
 * in pieces cut where no valid character spans the cut (at a byte that is
 * not a continuation byte, or after three of them). Returns the empty value
 * {NULL, 0} for NULL or when malloc fails. The caller owns the result:
 * release it with free_owned_utf8_string. */
owned_utf8_string make_utf8_string_lossy(const char *str);

/* Returns a view of the owned text, {NULL, 0} for the empty value (str NULL,
 * as after a failed repair or a release) or a NULL pointer. Nothing is copied
 * or checked; the view lives until the owned string is released. */
utf8_string as_utf8_string(const owned_utf8_string *owned);

/* Frees the owned block and zeroes the record. Does nothing when `owned` is
 * NULL or its str is NULL (the record is then left as it is), so releasing
 * the same record twice is harmless. */
void free_owned_utf8_string(owned_utf8_string *owned);

/* Returns a cursor at the start of the view; its byte_len is ignored. The
 * cursor borrows the view's bytes. A failure view gives a cursor whose str is
 * NULL, which walks as the empty text. */
utf8_char_iter make_utf8_char_iter(utf8_string view);

/* Returns the character at the cursor and moves the cursor past it. At the 0
 * byte it returns {position of the 0 byte, 0} and leaves the cursor there.
 * Does not validate: the first byte is taken as a lead byte whatever it is,
 * and the character runs to the next byte that is not a continuation byte,
 * for at most 255 bytes. A NULL cursor, or one whose str is NULL, gives
 * {NULL, 0} and is left as it is. */
utf8_char next_utf8_char(utf8_char_iter *iter);

/* Returns the character with index n (from 0), found by walking from the
 * view's start to its 0 byte; the view's byte_len is not consulted. Returns
 * {NULL, 0} when the text has n characters or fewer, or the view's str is
 * NULL. Does not validate; the result borrows the view's bytes. */
utf8_char nth_utf8_char(utf8_string view, size_t n);

/* Returns the number of characters a walk from the view's start to its 0
 * byte yields (the view's byte_len is not consulted); 0 for a NULL str.
 * Does not validate: on text that is not valid it counts each byte that is
 * not a continuation byte, a continuation byte at the start, and one after
 * 255 bytes of one character, which is not the count of a repaired copy
 * (count the lossy copy for that). */
size_t utf8_char_count(utf8_string view);

/* Returns the code point of a character of 1 to 4 bytes by masking its bytes
 * only: their ranges are not checked. Returns 0, reading nothing, for any
 * other byte_len. */
uint32_t unicode_code_point(utf8_char ch);

/* Reports whether the byte at `byte` starts a character, that is, whether it
 * is not a continuation byte (0x80-0xBF); the 0 byte is a boundary. `byte`
 * must not be NULL. */
bool is_utf8_char_boundary(const char *byte);

/* Returns the view of `byte_len` bytes from `byte_index` of `view`, both
 * pulled back to the view's end, or {NULL, 0} when either end of that range
 * falls inside a character or the view's str is NULL. Reads the byte just
 * after a range that reaches the view's end, which every view this library
 * makes has. Nothing is copied: the result borrows the view's bytes. */
utf8_string slice_utf8_string(utf8_string view, size_t byte_index, size_t byte_len);

#ifdef __cplusplus
}
#endif

#endif /* UTF8TEXT_UTF8_H */
