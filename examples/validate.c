// SPDX-License-Identifier: MIT OR Apache-2.0
// Validation: whether a text is UTF-8 and, when it is not, the offset of its
// first fault; then a text checked one character at a time.
#include <stdio.h>
#include <utf8text/utf8.h>

static void check(const char *what, const char *text) {
  const utf8_validation result = validate_utf8(text);
  if (result.valid) {
    printf("%-22s valid, %zu bytes\n", what, result.valid_end);
  } else {
    printf("%-22s not UTF-8, fault at byte %zu\n", what, result.valid_end);
  }
}

int main(void) {
  check("greeting", "gr\xC3\xBC\xC3\x9F dich");
  check("overlong '/'", "ab\xC0\xAF");
  check("surrogate U+D800", "x\xED\xA0\x80");
  check("above U+10FFFF", "\xF4\x90\x80\x80");
  check("cut short at the end", "caf\xC3");

  /* Character by character, skipping each byte that starts no character. */
  const char *text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xED\xA0\x80!";
  size_t offset = 0;
  while (text[offset] != '\0') {
    const utf8_validation ch = validate_utf8_char(text, offset);
    if (ch.valid) {
      printf("byte %2zu: a %zu-byte character\n", offset, ch.valid_end - offset);
      offset = ch.valid_end;
    } else {
      printf("byte %2zu: 0x%02X starts no character\n", offset,
             (unsigned)(unsigned char)text[offset]);
      offset += 1;
    }
  }
  return 0;
}
