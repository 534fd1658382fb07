// SPDX-License-Identifier: MIT OR Apache-2.0
// Checks a file of any bytes: whether it is UTF-8, where its first fault is
// (byte offset, line and column), how many characters it holds, and writes
// the repaired copy of the whole file.
//   check_file <file, or - for standard input> [<repaired copy>]
// Exit status: 0 valid, 1 not valid, 2 the file could not be read or written.
//
// The library's texts end at their first 0 byte, so a file is not one text:
// a 0 byte inside it is a valid character (U+0000) of its own, and the bytes
// between 0 bytes are checked as texts of their own, each ended by the 0 byte
// that follows it. The file is read a block at a time, so that a file of any
// size needs the same memory: make_utf8_string_lossy reserves 3n + 1 bytes
// for a text of n bytes, valid or not.
#include <stdbool.h>
#include <stdio.h>
#include <string.h>
#include <utf8text/utf8.h>

enum { block_size = 1 << 16 };

/* The block, up to 3 bytes held back from the one before, and room for the
 * 0 byte that ends the last text in it. */
static char buffer[block_size + 3 + 1];

typedef struct report {
  size_t bytes, characters, zero_bytes, replaced;
  bool faulty;
  size_t fault_byte;
  /* Where the text read so far ends, until the first fault; then where that is. */
  size_t line, column;
} report;

/* Where a block may end without changing any result: at a byte that is not
 * a continuation byte, or after three of them. No valid character runs past
 * such a place (one holds at most three continuation bytes), so every check
 * that looks past it fails whether it sees the next byte or a 0 byte, and a
 * check or a repair of the bytes up to it gives what it gives in the whole
 * file. Looks at the last three of `length` bytes at most. */
static size_t cut_place(const char *bytes, size_t length) {
  size_t cut = length - 3;
  while (cut < length && !is_utf8_char_boundary(bytes + cut)) ++cut;
  return cut;
}

/* Moves the line and column past valid text that runs from `text` to the
 * first 0 byte, or to `stop` when that comes first. Columns count
 * characters, from 1. */
static void follow(report *r, const char *text, size_t length, const char *stop) {
  const char *end = stop != NULL ? stop : text + length;
  for (const char *newline; (newline = memchr(text, '\n', (size_t)(end - text))) != NULL;
       text = newline + 1) {
    ++r->line;
    r->column = 1;
  }
  utf8_string rest = {text, (size_t)(end - text)};
  if (stop == NULL) {
    r->column += utf8_char_count(rest);
    return;
  }
  utf8_char_iter iter = make_utf8_char_iter(rest);
  for (utf8_char ch = next_utf8_char(&iter); ch.byte_len != 0 && ch.str < stop;
       ch = next_utf8_char(&iter)) {
    ++r->column;
  }
}

/* Checks and repairs one text (the bytes up to its 0 byte), writing the
 * repair to `out` when it is not NULL. Returns false when out of memory or
 * when writing fails. */
static bool check_text(report *r, const char *text, size_t length, FILE *out) {
  owned_utf8_string repaired = make_utf8_string_lossy(text);
  if (repaired.str == NULL) return false;
  /* Each replaced byte becomes three: the copy grows by two bytes for each,
   * and is exactly as long as the text only when nothing was replaced. */
  size_t replaced = (repaired.byte_len - length) / 2;
  if (!r->faulty && replaced != 0) {
    /* Up to the first fault the repair is the text itself, and valid. */
    r->faulty = true;
    r->fault_byte = r->bytes + validate_utf8(text).valid_end;
    follow(r, repaired.str, repaired.byte_len, repaired.str + (r->fault_byte - r->bytes));
  } else if (!r->faulty) {
    follow(r, text, length, NULL);
  }
  r->replaced += replaced;
  r->characters += utf8_char_count(as_utf8_string(&repaired));
  r->bytes += length;
  bool written =
      out == NULL || fwrite(repaired.str, 1, repaired.byte_len, out) == repaired.byte_len;
  free_owned_utf8_string(&repaired);
  return written;
}

/* Checks the `length` bytes of the buffer, which may hold 0 bytes, as texts
 * ended by them; the byte after the last is made 0 for the call. */
static bool check_bytes(report *r, size_t length, FILE *out) {
  char after = buffer[length];
  buffer[length] = 0;
  bool fine = true;
  for (const char *text = buffer; fine; ++text) {
    size_t text_length = strlen(text);
    fine = check_text(r, text, text_length, out);
    text += text_length;
    if (text == buffer + length) break;
    /* A 0 byte in the file: the character U+0000, valid and copied. */
    ++r->bytes;
    ++r->characters;
    ++r->zero_bytes;
    if (!r->faulty) ++r->column;
    fine = fine && (out == NULL || fputc(0, out) == 0);
  }
  buffer[length] = after;
  return fine;
}

static void print_characters(const report *r) {
  printf("%zu character%s", r->characters, r->characters == 1 ? "" : "s");
  if (r->zero_bytes != 0) printf(" (%zu of them U+0000)", r->zero_bytes);
  printf("\n");
}

int main(int argc, char **argv) {
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: %s <file, or - for standard input> [<repaired copy>]\n", argv[0]);
    return 2;
  }
  bool from_stdin = strcmp(argv[1], "-") == 0;
  FILE *in = from_stdin ? stdin : fopen(argv[1], "rb");
  if (in == NULL) {
    perror(argv[1]);
    return 2;
  }
  FILE *out = NULL;
  if (argc == 3 && (out = fopen(argv[2], "wb")) == NULL) {
    perror(argv[2]);
    return 2;
  }

  report r = {.line = 1, .column = 1};
  size_t held = 0; /* bytes at the buffer's start, held back from the last block */
  bool fine = true;
  for (bool at_end = false; fine && !at_end;) {
    size_t wanted = sizeof buffer - 1 - held;
    size_t got = fread(buffer + held, 1, wanted, in);
    size_t length = held + got;
    at_end = got < wanted;
    size_t cut = at_end ? length : cut_place(buffer, length);
    fine = check_bytes(&r, cut, out);
    held = length - cut;
    memmove(buffer, buffer + cut, held);
  }
  if (ferror(in)) {
    perror(argv[1]);
    return 2;
  }
  if (!fine || (out != NULL && fclose(out) != 0)) {
    fprintf(stderr, "%s: could not write the repaired copy (or out of memory)\n",
            argc == 3 ? argv[2] : argv[1]);
    return 2;
  }
  if (!from_stdin) fclose(in);

  if (!r.faulty) {
    printf("valid UTF-8: %zu bytes, ", r.bytes);
    print_characters(&r);
    return 0;
  }
  printf("not UTF-8: %zu bytes, the first fault at byte %zu (line %zu, column %zu)\n", r.bytes,
         r.fault_byte, r.line, r.column);
  printf("repaired: %zu byte%s replaced by U+FFFD, %zu bytes, ", r.replaced,
         r.replaced == 1 ? "" : "s", r.bytes + 2 * r.replaced);
  print_characters(&r);
  return 1;
}
