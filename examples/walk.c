/* SPDX-License-Identifier: MIT OR Apache-2.0 */
/* Validates a text, then walks it and prints each character's code point. */
#include <stdio.h>
#include <utf8text/utf8.h>

int main(void) {
  const char *text = "h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80";
  utf8_string view = make_utf8_string(text);
  /* A null str marks text that is not UTF-8; the fault's offset then comes from a second pass over
     the text. */
  if (view.str == NULL) {
    printf("not UTF-8: fault at byte %zu\n", validate_utf8(text).valid_end);
    return 1;
  }
  printf("%zu bytes, %zu characters:", view.byte_len, utf8_char_count(view));
  utf8_char_iter iter = make_utf8_char_iter(view);
  for (utf8_char ch = next_utf8_char(&iter); ch.byte_len != 0; ch = next_utf8_char(&iter)) {
    printf(" U+%04X", (unsigned)unicode_code_point(ch));
  }
  printf("\n");

  /* The lone lead byte C3 is replaced by the three bytes EF BF BD, so 4 bytes become 3 + 3 = 6. */
  owned_utf8_string repaired = make_utf8_string_lossy("caf\xC3");
  printf("repaired: %s (%zu bytes)\n", repaired.str, repaired.byte_len);
  free_owned_utf8_string(&repaired);
  return 0;
}
