#!/usr/bin/env bash
# SPDX-License-Identifier: MIT OR Apache-2.0
# Checks the manual pages in a directory: utf8text(3), the page of the whole
# library, and one page for each function the library exports
# (cmake/utf8text.map) and for each record of the header.
# - groff (and man, where installed) renders each without a warning;
# - each has its sections, and its SYNOPSIS declares its function or record
#   as src/utf8.h does, to the letter but for spaces;
# - each record's page has an entry for each of its fields;
# - utf8text(3) declares every function and names every page;
# - every page named in a SEE ALSO is one of these or not the library's;
# - given a compiler and the library, the program of utf8text(3)'s EXAMPLE
#   builds and prints what the page says it prints.
# With --installed <man root>, the pages are those installed there, and
# `man <name>` with that root must open each one's own page. With --doc
# <path> <file>, utf8text(3) must name <path>, and <file> must exist.
#   man_page.sh <page dir> <source dir> [--installed <man root>] [--doc <path> <file>]
#               [<C compiler> <include dir> <library> <link flags...>]
# Skipped (status 77) without groff.
# ok never fails, so "check && ok ... || fail ..." is an if-else.
# shellcheck disable=SC2015
set -uo pipefail
pages=$1 src=$2
shift 2
installed="" doc_path="" doc_file=""
while [ "$#" -gt 0 ]; do
  case $1 in
    --installed) installed=$2; shift 2 ;;
    --doc) doc_path=$2 doc_file=$3; shift 3 ;;
    *) break ;;
  esac
done
if ! command -v groff >/dev/null; then
  echo "SKIP man pages: groff is not installed (Debian: groff-base)"
  exit 77
fi
failures=0
ok() { echo "ok   $*"; }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

mapfile -t functions < <(sed -n 's/^ *\([a-z_0-9]*\);$/\1/p' "$src/cmake/utf8text.map")
mapfile -t records < <(sed -n 's/^typedef struct \([a-z_0-9]*\) {$/\1/p' "$src/src/utf8.h")
[ "${#functions[@]}" -gt 0 ] || fail "no function found in cmake/utf8text.map"
[ "${#records[@]}" -gt 0 ] || fail "no record found in src/utf8.h"

# page <name>: the page's source, unpacked when the install compressed it.
page() {
  local file=$pages/$1.3
  if [ -f "$file" ]; then cat "$file"; elif [ -f "$file.gz" ]; then zcat "$file.gz"; else return 1; fi
}
# The page as text, without bold or underlining, one line per line.
render() { page "$1" | groff -man -Tutf8 -P-cbou -rLL=200n 2>/dev/null; }
section() { awk -v name="$1" '/^[A-Z]/ { inside = ($0 == name) } inside && !/^[A-Z]/'; }
# Spaces squeezed, and none next to punctuation.
squeezed() { tr -s ' \n\t' '   ' | sed -E 's/ *([(){};,*]) */\1/g; s/^ //; s/ $//'; }
# The header's declaration of a function or record, squeezed.
declared() {
  awk -v name="$1" '
    $0 ~ "^typedef struct " name " [{]$" { inside = 1 }
    $0 ~ "[ *]" name "[(]" && !/^ *[/ ]?\*/ { inside = 1 }
    inside { print }
    inside && /;$/ && !/^  / { exit }' "$src/src/utf8.h" | squeezed
}

all=(utf8text "${functions[@]}" "${records[@]}")
missing=() warned=() unsectioned=()
for name in "${all[@]}"; do
  if ! page "$name" >"$scratch/$name.3"; then
    missing+=("$name")
    continue
  fi
  groff -man -Tutf8 -ww -z "$scratch/$name.3" 2>"$scratch/groff.log"
  [ -s "$scratch/groff.log" ] && warned+=("$name (groff: $(head -c 300 "$scratch/groff.log"))")
  if command -v man >/dev/null; then
    MANWIDTH=80 man --warnings -l "$scratch/$name.3" >/dev/null 2>"$scratch/man.log"
    [ -s "$scratch/man.log" ] && warned+=("$name (man: $(head -c 300 "$scratch/man.log"))")
  fi
  render "$name" >"$scratch/$name.txt"
  wanted=(NAME LIBRARY SYNOPSIS DESCRIPTION "SEE ALSO")
  [[ " ${records[*]} " == *" $name "* ]] || wanted+=("RETURN VALUE")
  for heading in "${wanted[@]}"; do
    grep -q -x "$heading" "$scratch/$name.txt" || unsectioned+=("$name: $heading")
  done
  section NAME <"$scratch/$name.txt" | grep -q -E "^ +$name - " || unsectioned+=("$name: NAME is not '$name - ...'")
done
[ "${#missing[@]}" -eq 0 ] && ok "a page for the library, each of the ${#functions[@]} functions and the ${#records[@]} records" ||
  fail "no page for: ${missing[*]}"
[ "${#warned[@]}" -eq 0 ] && ok "each renders without a warning (groff -ww$(command -v man >/dev/null && echo ', man --warnings'))" ||
  fail "pages that warn: ${warned[*]}"
[ "${#unsectioned[@]}" -eq 0 ] && ok "each has its sections" || fail "sections: ${unsectioned[*]}"

# Each function's and record's page declares it as the header does.
differ=()
for name in "${functions[@]}" "${records[@]}"; do
  [ -f "$scratch/$name.txt" ] || continue
  want=$(declared "$name")
  got=$(section SYNOPSIS <"$scratch/$name.txt" | grep -v '#include' | squeezed)
  [ -n "$want" ] && [ "$got" = "$want" ] || differ+=("$name: the page has '$got', the header '$want'")
done
[ "${#differ[@]}" -eq 0 ] && ok "each page's synopsis declares its function or record as src/utf8.h does" ||
  fail "synopses: ${differ[*]}"

# Each record's page has an entry for each of its fields.
missing=()
for record in "${records[@]}"; do
  [ -f "$scratch/$record.txt" ] || continue
  while read -r field; do
    grep -q -x -E " +${field//\*/\\*}" "$scratch/$record.txt" || missing+=("$record.$field")
  done < <(sed -n "/^typedef struct $record {/,/^}/{s/^  \(.*\);$/\1/p}" "$src/src/utf8.h")
done
[ "${#missing[@]}" -eq 0 ] && ok "each record's page has an entry for each field" ||
  fail "fields without an entry: ${missing[*]}"

# utf8text(3): every function in its synopsis, every page named.
if [ -f "$scratch/utf8text.txt" ]; then
  section SYNOPSIS <"$scratch/utf8text.txt" >"$scratch/synopsis.txt"
  missing=()
  for name in "${functions[@]}"; do
    grep -q -E "[ *]$name\(" "$scratch/synopsis.txt" || missing+=("$name in SYNOPSIS")
  done
  for name in "${functions[@]}" "${records[@]}"; do
    section DESCRIPTION <"$scratch/utf8text.txt" | grep -q -E "^ +$name\(3\)$" ||
      missing+=("$name(3) in DESCRIPTION")
  done
  [ "${#missing[@]}" -eq 0 ] && ok "utf8text(3) declares every function and has an entry for every page" ||
    fail "utf8text(3) lacks: ${missing[*]}"
fi

# SEE ALSO: a page of the library's names only pages that are here.
unknown=()
for name in "${all[@]}"; do
  [ -f "$scratch/$name.txt" ] || continue
  for named in $(section "SEE ALSO" <"$scratch/$name.txt" | grep -o -E '[a-z0-9_-]+\(3\)' | sed 's/(3)$//'); do
    # The library's names all have utf8 in them, or are unicode_code_point.
    [[ "$named" =~ (utf8|unicode_code_point) ]] && ! [ -f "$scratch/$named.txt" ] &&
      unknown+=("$name names $named(3)")
  done
done
[ "${#unknown[@]}" -eq 0 ] && ok "every page of the library named in a SEE ALSO is here" ||
  fail "SEE ALSO names pages that are not here: ${unknown[*]}"

if [ -n "$doc_path" ]; then
  tr -d '\n' <"$scratch/utf8text.txt" | tr -s ' ' | grep -q -F -e "$doc_path" &&
    [ -f "$doc_file" ] && ok "utf8text(3) names $doc_path, which is there" ||
    fail "utf8text(3) names $doc_path: named $(grep -c -F -e "$doc_path" "$scratch/utf8text.txt") times; $doc_file $([ -f "$doc_file" ] && echo exists || echo 'does not exist')"
fi

# man <name> with the installed root opens that name's own page.
if [ -n "$installed" ] && command -v man >/dev/null; then
  wrong=()
  for name in "${all[@]}"; do
    found=$(MANPATH=$installed man -w 3 "$name" 2>/dev/null)
    case $found in
      "$installed/man3/$name.3" | "$installed/man3/$name.3.gz") ;;
      *) wrong+=("$name: ${found:-nothing}") ;;
    esac
  done
  [ "${#wrong[@]}" -eq 0 ] && ok "man opens each name's own page from $installed" ||
    fail "man does not open the page of: ${wrong[*]}"
fi

# The example: the program between the first .nf and .fi of EXAMPLE, and
# the output in the last, with the page's escapes undone.
if [ "$#" -ge 3 ]; then
  cc=$1 include=$2 library=$3
  shift 3
  unescape() { sed -e 's/\\e/\\/g' -e 's/\\-/-/g' -e 's/\\\[uFFFD\]/\xEF\xBF\xBD/g'; }
  sed -n '/^\.SH EXAMPLE/,/^\.SH/p' "$scratch/utf8text.3" |
    awk -v dir="$scratch" '/^\.fi/ { inside = 0 } inside { print > (dir "/block" n) } /^\.nf/ { n++; inside = 1 }'
  blocks=$(find "$scratch" -name 'block*' | wc -l)
  unescape <"$scratch/block1" >"$scratch/example.c"
  unescape <"$scratch/block$blocks" >"$scratch/expected"
  if "$cc" -std=c11 -Wall -Wextra -Wpedantic -Werror "-I$include" "$scratch/example.c" "$library" "$@" \
    -o "$scratch/example" 2>"$scratch/cc.log"; then
    "$scratch/example" >"$scratch/printed"
    cmp -s "$scratch/printed" "$scratch/expected" && ok "the example of utf8text(3) prints what the page says" ||
      { fail "the example prints:"; diff "$scratch/expected" "$scratch/printed"; }
  else
    fail "the example does not build:"; cat "$scratch/cc.log"
  fi
fi
[ "$failures" -eq 0 ]
