/* SPDX-License-Identifier: MIT OR Apache-2.0 */
/* The public header used from C11: every record, and calls that need them;
 * and the generated version header. */
#include <stdio.h>
#include <string.h>
#include <utf8text/utf8.h>
#include <utf8text/version.h>

/* Calls the library from plain C and gathers each comparison in one flag, which decides the exit
   status: 0 if all agree, else a message and 1. */
#define STRINGIFY(x) #x
/* The extra level expands version macros passed as arguments before # sees them; STRINGIFY used
   directly would give their names. */
#define VERSION_OF(major, minor, patch) STRINGIFY(major) "." STRINGIFY(minor) "." STRINGIFY(patch)

int main(void) {
  const char *text = "a\xC3\xA9";
  utf8_validation validation = validate_utf8(text);
  utf8_string view = make_utf8_string(text);
  owned_utf8_string owned = make_utf8_string_lossy("x\xFF");
  utf8_string owned_view = as_utf8_string(&owned);
  utf8_char_iter iter = make_utf8_char_iter(view);
  utf8_char ch = next_utf8_char(&iter);
  ch = next_utf8_char(&iter);
  /* The second call to next_utf8_char gave the two bytes C3 A9, U+00E9. In the lossy copy FF
     became three bytes, so 1 + 3 = 4. */
  bool ok = validation.valid && validation.valid_end == 3 && view.byte_len == 3 &&
            owned_view.byte_len == 4 && memcmp(owned_view.str, "x\xEF\xBF\xBD", 4) == 0 &&
            ch.byte_len == 2 && unicode_code_point(ch) == 0xE9 && utf8_char_count(view) == 2;
  free_owned_utf8_string(&owned);
  ok = ok && strcmp(UTF8TEXT_VERSION, VERSION_OF(UTF8TEXT_VERSION_MAJOR, UTF8TEXT_VERSION_MINOR,
                                                 UTF8TEXT_VERSION_PATCH)) == 0;
  if (!ok) {
    puts("the C view of the library disagrees");
    return 1;
  }
  return 0;
}
