#!/usr/bin/env bash
# SPDX-License-Identifier: MIT OR Apache-2.0
# Checks the manual page utf8text(3): groff (and man, where installed)
# renders it without a warning; it has its sections, names every function
# the library exports (cmake/utf8text.map) in its synopsis and in an entry of
# its own, and every record of the header with each of its fields; and,
# given a compiler and the library, the program of its EXAMPLE builds and
# prints what the page says it prints.
#   man_page.sh <page> <source dir> [<C compiler> <include dir> <library> <link flags...>]
# Skipped (status 77) without groff.
# ok never fails, so "check && ok ... || fail ..." is an if-else.
# shellcheck disable=SC2015
set -uo pipefail
page=$1 src=$2
shift 2
if ! command -v groff >/dev/null; then
  echo "SKIP man page: groff is not installed (Debian: groff-base)"
  exit 77
fi
failures=0
ok() { echo "ok   $*"; }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

groff -man -Tutf8 -ww -z "$page" 2>"$scratch/groff.log"
[ -s "$scratch/groff.log" ] && fail "groff -man -ww warns: $(cat "$scratch/groff.log")" ||
  ok "groff -man -Tutf8 -ww renders it without a warning"
if command -v man >/dev/null; then
  MANWIDTH=80 man --warnings -l "$page" >/dev/null 2>"$scratch/man.log"
  [ -s "$scratch/man.log" ] && fail "man -l warns: $(cat "$scratch/man.log")" ||
    ok "man --warnings -l renders it without a warning"
fi

# The page as text, without bold or underlining, one line per line.
groff -man -Tutf8 -P-cbou -rLL=200n "$page" >"$scratch/page.txt" 2>/dev/null
section() { awk -v name="$1" '/^[A-Z]/ { inside = ($0 == name) } inside' "$scratch/page.txt"; }
for name in NAME LIBRARY SYNOPSIS DESCRIPTION "RETURN VALUE" NOTES EXAMPLE "SEE ALSO"; do
  grep -q -x "$name" "$scratch/page.txt" || fail "no section $name"
done
section SYNOPSIS >"$scratch/synopsis.txt"
section DESCRIPTION >"$scratch/description.txt"

mapfile -t functions < <(sed -n 's/^ *\([a-z_0-9]*\);$/\1/p' "$src/cmake/utf8text.map")
[ "${#functions[@]}" -gt 0 ] || fail "no function found in cmake/utf8text.map"
missing=()
for function in "${functions[@]}"; do
  grep -q -E "[ *]$function\(" "$scratch/synopsis.txt" &&
    grep -q -E "^ +$function\(\)$" "$scratch/description.txt" || missing+=("$function")
done
[ "${#missing[@]}" -eq 0 ] && ok "all ${#functions[@]} functions in the synopsis and each in an entry" ||
  fail "not in the synopsis and an entry of their own: ${missing[*]}"

# The records and their fields, as the header declares them.
missing=()
records=0
while read -r record; do
  records=$((records + 1))
  grep -q -x -E " +$record" "$scratch/description.txt" || missing+=("$record")
  while read -r field; do
    grep -q -x -E " +${field//\*/\\*}" "$scratch/description.txt" || missing+=("$record.$field")
  done < <(sed -n "/^typedef struct $record {/,/^}/{s/^  \(.*\);$/\1/p}" "$src/src/utf8.h")
done < <(sed -n 's/^typedef struct \([a-z_0-9]*\) {$/\1/p' "$src/src/utf8.h")
[ "$records" -gt 0 ] || fail "no record found in src/utf8.h"
[ "${#missing[@]}" -eq 0 ] && ok "all $records records, each with its fields" ||
  fail "records or fields missing: ${missing[*]}"

# The example: the program between the first .nf and .fi of EXAMPLE, and
# the output in the last, with the page's escapes undone.
if [ "$#" -ge 3 ]; then
  cc=$1 include=$2 library=$3
  shift 3
  unescape() { sed -e 's/\\e/\\/g' -e 's/\\-/-/g' -e 's/\\\[uFFFD\]/\xEF\xBF\xBD/g'; }
  sed -n '/^\.SH EXAMPLE/,/^\.SH/p' "$page" |
    awk -v dir="$scratch" '/^\.fi/ { inside = 0 } inside { print > (dir "/block" n) } /^\.nf/ { n++; inside = 1 }'
  blocks=$(find "$scratch" -name 'block*' | wc -l)
  unescape <"$scratch/block1" >"$scratch/example.c"
  unescape <"$scratch/block$blocks" >"$scratch/expected"
  if "$cc" -std=c11 -Wall -Wextra -Wpedantic -Werror "-I$include" "$scratch/example.c" "$library" "$@" \
    -o "$scratch/example" 2>"$scratch/cc.log"; then
    "$scratch/example" >"$scratch/printed"
    cmp -s "$scratch/printed" "$scratch/expected" && ok "the example prints what the page says" ||
      { fail "the example prints:"; diff "$scratch/expected" "$scratch/printed"; }
  else
    fail "the example does not build:"; cat "$scratch/cc.log"
  fi
fi
[ "$failures" -eq 0 ]
