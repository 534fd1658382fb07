// SPDX-License-Identifier: MIT OR Apache-2.0
// The same walk from C++.
#include <utf8text/utf8.h>

#include <cstdio>

int main() {
  const char *text = "h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80";
  const utf8_string view = make_utf8_string(text);
  if (view.str == nullptr) return 1;
  std::printf("%zu bytes, %zu characters:", view.byte_len, utf8_char_count(view));
  utf8_char_iter iter = make_utf8_char_iter(view);
  // Each call moves iter past one character; a zero byte_len marks the end, since no real
  // character is empty.
  for (utf8_char ch = next_utf8_char(&iter); ch.byte_len != 0; ch = next_utf8_char(&iter)) {
    std::printf(" U+%04X", static_cast<unsigned>(unicode_code_point(ch)));
  }
  std::printf("\n");
  owned_utf8_string repaired = make_utf8_string_lossy("caf\xC3");
  std::printf("repaired: %s (%zu bytes)\n", repaired.str, repaired.byte_len);
  // The repaired copy owns its memory, so it is released after its last use; the view needs no
  // such call.
  free_owned_utf8_string(&repaired);
  return 0;
}
