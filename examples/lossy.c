// SPDX-License-Identifier: MIT OR Apache-2.0
// Lossy repair: a copy of each text in which every byte that starts no valid
// character is replaced by U+FFFD (EF BF BD).
#include <stdio.h>
#include <utf8text/utf8.h>

/* The text as a C string literal would spell it. */
static void print_escaped(const char *text) {
  int width = 0;
  for (const unsigned char *p = (const unsigned char *)text; *p != 0; ++p) {
    width += *p < 0x80 ? printf("%c", *p) : printf("\\x%02X", *p);
  }
  printf("%*s", 20 - width, "");
}

int main(void) {
  const char *samples[] = {
      "caf\xC3\xA9",      /* valid: copied byte for byte */
      "caf\xE9",          /* Latin-1 e acute */
      "\xC0\xAF",         /* '/' in two bytes: overlong */
      "a\xED\xA0\x80z",   /* U+D800, a surrogate */
      "\xE2\x82!",        /* a three-byte character cut short */
      "\xF4\x90\x80\x80", /* above U+10FFFF */
  };
  int all_valid = 1;
  for (size_t i = 0; i < sizeof samples / sizeof samples[0]; ++i) {
    owned_utf8_string repaired = make_utf8_string_lossy(samples[i]);
    if (repaired.str == NULL) return 1; /* out of memory */
    print_escaped(samples[i]);
    printf(" -> %s (%zu bytes)\n", repaired.str, repaired.byte_len);
    all_valid = all_valid && validate_utf8(repaired.str).valid;
    free_owned_utf8_string(&repaired);
  }
  printf("every repair is valid UTF-8: %s\n", all_valid ? "yes" : "no");
  return 0;
}
