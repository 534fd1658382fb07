// SPDX-License-Identifier: MIT OR Apache-2.0
// Counting the characters of a text and finding one by its index.
#include <stdio.h>
#include <utf8text/utf8.h>

int main(void) {
  /* "Zürich → 東京" */
  const utf8_string view = make_utf8_string("Z\xC3\xBCrich \xE2\x86\x92 \xE6\x9D\xB1\xE4\xBA\xAC");
  if (view.str == NULL) return 1;
  printf("%zu bytes, %zu characters\n", view.byte_len, utf8_char_count(view));

  const size_t indexes[] = {0, 1, 7, 9, 10, 11};
  for (size_t i = 0; i < sizeof indexes / sizeof indexes[0]; ++i) {
    const utf8_char ch = nth_utf8_char(view, indexes[i]);
    if (ch.str == NULL) {
      printf("character %zu: none\n", indexes[i]);
    } else {
      printf("character %zu at byte %zu: U+%04X \"%.*s\"\n", indexes[i],
             (size_t)(ch.str - view.str), (unsigned)unicode_code_point(ch), (int)ch.byte_len,
             ch.str);
    }
  }
  return 0;
}
