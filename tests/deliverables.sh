#!/usr/bin/env bash
# SPDX-License-Identifier: MIT OR Apache-2.0
# Checks the two deliverables: hello's output and exit status, and, for the
# instrumented build, what hello and main.o link and define.
#   deliverables.sh <hello> <main.o> <sanitized: ON|OFF>
set -u
hello=$1 main_o=$2 sanitized=$3
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

expected=$(printf 'hello world\n' | od -An -tx1)
for args in "" "x" "--help" "a b c" "-" "$(printf 'caf\xc3\xa9 \xff')"; do
  # shellcheck disable=SC2086
  out=$("$hello" $args | od -An -tx1)
  status=${PIPESTATUS[0]}
  [ "$out" = "$expected" ] || fail "hello $args wrote:$out"
  [ "$status" -eq 0 ] || fail "hello $args exited with $status"
done

if [ "$sanitized" = ON ]; then
  needed=$(readelf -d "$hello" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
  [ "$needed" = "libm.so.6 libresolv.so.2 libgcc_s.so.1 libc.so.6 " ] || fail "hello needs: $needed"

  undefined=$(nm -u "$main_o" | awk '{print $2}' | grep -v -E '^__asan_' | tr '\n' ' ')
  [ "$undefined" = "puts " ] || fail "main.o needs: $undefined"
  nm "$main_o" | grep -q -E ' T main$' || fail "main.o does not define main"
  nm "$hello" | grep -q -E ' [Tt] __asan_init$' || fail "hello does not carry the sanitizer runtime"
fi

for function in as_utf8_string free_owned_utf8_string validate_utf8_char validate_utf8 \
  make_utf8_string make_utf8_string_lossy make_utf8_char_iter next_utf8_char nth_utf8_char \
  utf8_char_count unicode_code_point is_utf8_char_boundary slice_utf8_string; do
  # T, or i for a function bound at load to the copy for the CPU at hand.
  nm "$hello" | grep -q -E " [Ti] $function\$" || fail "hello does not define $function"
done

[ "$failures" -eq 0 ] && echo "deliverables: all checks passed"
[ "$failures" -eq 0 ]
