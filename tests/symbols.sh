#!/usr/bin/env bash
# SPDX-License-Identifier: MIT OR Apache-2.0
# Inspects the built library: it defines exactly the thirteen public
# functions, with C linkage, and no other global symbol, and it needs
# nothing beyond the C library's allocator, scanners and copies and the
# sanitizer's entry points (no printf, no abort, no C++ runtime).
#   symbols.sh <libutf8text.a>
set -u
library=$1
public="as_utf8_string free_owned_utf8_string is_utf8_char_boundary make_utf8_char_iter
make_utf8_string make_utf8_string_lossy next_utf8_char nth_utf8_char slice_utf8_string
unicode_code_point utf8_char_count validate_utf8 validate_utf8_char"
allowed_undefined='^(malloc|free|strlen|strnlen|memchr|memcpy|__asan_[A-Za-z0-9_]+)$'
failures=0

defined=$(nm -g --defined-only "$library" | awk 'NF == 3 {print $2, $3}' | sort -u)
expected=$(for f in $public; do echo "T $f"; done | sort)
if [ "$defined" != "$expected" ]; then
  echo "FAIL: the library defines"; diff <(echo "$expected") <(echo "$defined"); failures=1
fi
undefined=$(nm -u "$library" | awk 'NF == 2 {print $2}' | sort -u)
unexpected=$(echo "$undefined" | grep -v -E "$allowed_undefined" || true)
if [ -n "$unexpected" ]; then
  echo "FAIL: the library needs"; echo "$unexpected"; failures=1
fi
[ "$failures" -eq 0 ] && echo "symbols: the thirteen functions, and only $(echo $undefined | tr '\n' ' ')"
[ "$failures" -eq 0 ]
