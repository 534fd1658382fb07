// SPDX-License-Identifier: MIT OR Apache-2.0
// Slicing: where the characters of a text start, byte ranges cut at those
// boundaries, and the longest prefix that fits in a given number of bytes.
#include <stdio.h>
#include <utf8text/utf8.h>

static void show(utf8_string view, size_t index, size_t len) {
  const utf8_string part = slice_utf8_string(view, index, len);
  if (part.str == NULL) {
    printf("slice(%zu, %zu): an end inside a character\n", index, len);
  } else {
    printf("slice(%zu, %zu): \"%.*s\" (%zu bytes)\n", index, len, (int)part.byte_len, part.str,
           part.byte_len);
  }
}

int main(void) {
  const utf8_string view = make_utf8_string("na\xC3\xAFve caf\xC3\xA9");
  if (view.str == NULL) return 1;

  printf("boundaries:");
  for (size_t i = 0; i <= view.byte_len; ++i) {
    if (is_utf8_char_boundary(view.str + i)) printf(" %zu", i);
  }
  printf("\n");

  show(view, 0, 6);
  show(view, 7, 5);
  show(view, 3, 2);
  show(view, 7, 4);
  show(view, 7, 100); /* the length is pulled back to the view's end */
  show(view, 20, 3);  /* and so is the index: an empty view at the end */

  /* The longest prefix of at most `room` bytes: back to the last boundary. */
  for (size_t room = 2; room <= 4; ++room) {
    size_t end = room;
    while (!is_utf8_char_boundary(view.str + end)) --end;
    printf("in %zu bytes: \"%.*s\"\n", room, (int)end, view.str);
  }
  return 0;
}
