#!/usr/bin/env bash
# SPDX-License-Identifier: MIT OR Apache-2.0
# Inspects the built library: it defines exactly the thirteen public
# functions, with C linkage, and no other global symbol, and it needs
# nothing beyond the C library's allocator, scanners and copies (or their
# fortified forms), its report of the CPU's features and the sanitizer's
# entry points (no printf, no abort, no C++ runtime). A shared library is judged by what it exports (nm -D), and
# must need no library but libc.
#   symbols.sh <libutf8text.a | libutf8text.so>
set -u
library=$1
public="as_utf8_string free_owned_utf8_string is_utf8_char_boundary make_utf8_char_iter
make_utf8_string make_utf8_string_lossy next_utf8_char nth_utf8_char slice_utf8_string
unicode_code_point utf8_char_count validate_utf8 validate_utf8_char"
# _GLOBAL_OFFSET_TABLE_ is the linker's (gcc's position-independent code
# names it); __stack_chk_fail and the _chk forms come with hardening flags.
# __x86_get_cpuid_feature_leaf is the C library's answer to which CPU
# features are active, which the library asks before it uses AVX2.
allowed_undefined='^(malloc|free|strlen|memchr|memcpy|__x86_get_cpuid_feature_leaf|__asan_[A-Za-z0-9_]+|_GLOBAL_OFFSET_TABLE_|__stack_chk_fail|__(memcpy|memchr|strlen)_chk)$'
failures=0

if readelf -h "$library" 2>/dev/null | grep -q 'Type: *DYN'; then
  nm_table=(nm -D)
  # What every shared object's start-up code refers to.
  allowed_undefined="$allowed_undefined|^(__cxa_finalize|__gmon_start__|_ITM_deregisterTMCloneTable|_ITM_registerTMCloneTable)$"
  needed=$(readelf -d "$library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
  if [ "$needed" != "libc.so.6 " ]; then
    echo "FAIL: the library needs the libraries $needed"; failures=1
  fi
else
  nm_table=(nm -g)
fi

# A function bound when the library is loaded to the copy for the CPU at
# hand is an indirect function (i), which stands where a function (T) would.
defined=$("${nm_table[@]}" --defined-only "$library" | awk 'NF == 3 {print ($2 == "i" ? "T" : $2), $3}' | sort -u)
expected=$(for f in $public; do echo "T $f"; done | sort)
if [ "$defined" != "$expected" ]; then
  echo "FAIL: the library defines"; diff <(echo "$expected") <(echo "$defined"); failures=1
fi
undefined=$("${nm_table[@]}" -u "$library" | awk 'NF == 2 {print $2}' | sed 's/@.*//' | sort -u)
unexpected=$(echo "$undefined" | grep -v -E "$allowed_undefined" || true)
if [ -n "$unexpected" ]; then
  echo "FAIL: the library needs"; echo "$unexpected"; failures=1
fi
[ "$failures" -eq 0 ] && echo "symbols: the thirteen functions, and only $(echo $undefined | tr '\n' ' ')"
[ "$failures" -eq 0 ]
