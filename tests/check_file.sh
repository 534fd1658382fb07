#!/usr/bin/env bash
# SPDX-License-Identifier: MIT OR Apache-2.0
# Runs the example examples/check_file.c on files of any bytes (0 bytes,
# faults, lines) and on files that cross its block edges, and checks what it
# prints, its exit status and the repaired copy it writes, all worked out
# from the rules: a 0 byte is the character U+0000; every byte at which no
# valid character starts becomes U+FFFD (EF BF BD). Where glibc's iconv is
# there, the first fault's offset is also checked against it, and where
# python3 is, the repaired copy against Python's decoder, whose
# surrogateescape handler stands for each byte it rejects one by one.
#   check_file.sh <check_file program>
# ok never fails, so "check && ok ... || fail ..." is an if-else.
# The tables spell bytes as printf formats (\303\251), hence SC2059.
# shellcheck disable=SC2015,SC2059
set -uo pipefail
program=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
ok() { echo "ok   $*"; }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
have_iconv=no
command -v iconv >/dev/null && have_iconv=yes
# Each file checked, a line each: the file and its repaired copy, for
# Python's decoder at the end.
checked=$scratch/checked.list
: >"$checked"

# check <label> <file> <expected status> <expected repaired copy> <expected lines...>
check() {
  local label=$1 file=$2 status=$3 repaired=$4
  shift 4
  local printed status_got
  printed=$("$program" "$file" "$scratch/repaired" 2>&1)
  status_got=$?
  local want
  want=$(printf '%s\n' "$@")
  if [ "$printed" != "$want" ] || [ "$status_got" != "$status" ]; then
    fail "$label: printed (status $status_got):"
    printf '%s\n' "$printed"
    echo "want (status $status):"
    printf '%s\n' "$want"
    return
  fi
  if ! cmp -s "$scratch/repaired" "$repaired"; then
    fail "$label: the repaired copy differs:"
    cmp "$scratch/repaired" "$repaired" | head -n 3
    return
  fi
  printf '%s\t%s\t%s\n' "$label" "$file" "$repaired" >>"$checked"
  # From standard input the same.
  if [ "$("$program" - <"$file" 2>&1)" != "$want" ]; then
    fail "$label: from standard input it prints otherwise"
    return
  fi
  if [ "$have_iconv" = yes ] && [ "$status" = 1 ]; then
    local fault oracle size
    fault=$(sed -n '1s/.*the first fault at byte \([0-9]*\).*/\1/p' <<<"$printed")
    oracle=$(iconv -f UTF-8 -t UTF-8 "$file" 2>&1 >/dev/null)
    size=$(stat -c %s "$file")
    if [[ "$oracle" =~ position\ ([0-9]+) ]]; then
      [ "${BASH_REMATCH[1]}" = "$fault" ] ||
        { fail "$label: the first fault at byte $fault, iconv says ${BASH_REMATCH[1]}"; return; }
    elif [[ "$oracle" == *"incomplete character"* ]]; then
      [ "$fault" -ge $((size - 3)) ] ||
        { fail "$label: the first fault at byte $fault, iconv says a character cut short at the end"; return; }
    else
      fail "$label: iconv finds no fault: $oracle"
      return
    fi
  fi
  ok "$label"
}

# bytes <name> <printf format>: a file of those bytes.
bytes() { printf "$2" >"$scratch/$1"; }

# Small files: label, bytes, status, repaired copy, what it prints.
bytes empty ''
check "an empty file" "$scratch/empty" 0 "$scratch/empty" "valid UTF-8: 0 bytes, 0 characters"
bytes zero-then-ff 'ab\0\377'
bytes zero-then-ff.repaired 'ab\0\357\277\275'
check "a 0 byte, then FF" "$scratch/zero-then-ff" 1 "$scratch/zero-then-ff.repaired" \
  "not UTF-8: 4 bytes, the first fault at byte 3 (line 1, column 4)" \
  "repaired: 1 byte replaced by U+FFFD, 6 bytes, 4 characters (1 of them U+0000)"
bytes zeros-inside 'a\0b\0'
check "0 bytes inside and at the end" "$scratch/zeros-inside" 0 "$scratch/zeros-inside" \
  "valid UTF-8: 4 bytes, 4 characters (2 of them U+0000)"
bytes only-zeros '\0\0\0'
check "0 bytes only" "$scratch/only-zeros" 0 "$scratch/only-zeros" \
  "valid UTF-8: 3 bytes, 3 characters (3 of them U+0000)"
bytes four-byte '\360\237\230\200\n'
check "a four-byte character and a newline" "$scratch/four-byte" 0 "$scratch/four-byte" \
  "valid UTF-8: 5 bytes, 2 characters"
bytes second-line 'ab\nc\303\251\377\n'
bytes second-line.repaired 'ab\nc\303\251\357\277\275\n'
check "a fault on the second line, after a two-byte character" "$scratch/second-line" 1 \
  "$scratch/second-line.repaired" \
  "not UTF-8: 8 bytes, the first fault at byte 6 (line 2, column 3)" \
  "repaired: 1 byte replaced by U+FFFD, 10 bytes, 7 characters"
bytes after-zero-line 'x\n\0\n\342\202'
bytes after-zero-line.repaired 'x\n\0\n\357\277\275\357\277\275'
check "a character cut short by the end, on the line after a 0 byte" "$scratch/after-zero-line" 1 \
  "$scratch/after-zero-line.repaired" \
  "not UTF-8: 6 bytes, the first fault at byte 4 (line 3, column 1)" \
  "repaired: 2 bytes replaced by U+FFFD, 10 bytes, 6 characters (1 of them U+0000)"
bytes latin1-overlong 'caf\351 \300\257'
bytes latin1-overlong.repaired 'caf\357\277\275 \357\277\275\357\277\275'
check "Latin-1, then an overlong '/'" "$scratch/latin1-overlong" 1 "$scratch/latin1-overlong.repaired" \
  "not UTF-8: 7 bytes, the first fault at byte 3 (line 1, column 4)" \
  "repaired: 3 bytes replaced by U+FFFD, 13 bytes, 7 characters"
bytes surrogate 'a\355\240\200'
bytes surrogate.repaired 'a\357\277\275\357\277\275\357\277\275'
check "a surrogate" "$scratch/surrogate" 1 "$scratch/surrogate.repaired" \
  "not UTF-8: 4 bytes, the first fault at byte 1 (line 1, column 2)" \
  "repaired: 3 bytes replaced by U+FFFD, 10 bytes, 4 characters"

# Pieces at every offset around the first block edge (the program reads
# 64 KiB and 3 bytes, and ends the block within the last 3): k bytes "a",
# the piece, "z". Each row: name, piece, its repair, the offset of its first
# fault in it (- when valid) and the characters before that fault, bytes
# replaced, its characters after repair, and its 0 bytes.
block=65536
pieces=(
  "two-byte|\303\251|\303\251|-|-|0|1|0"
  "three-byte|\342\202\254|\342\202\254|-|-|0|1|0"
  "four-byte|\360\237\230\200|\360\237\230\200|-|-|0|1|0"
  "four-byte cut short|\360\237\230|\357\277\275\357\277\275\357\277\275|0|0|3|3|0"
  "two-byte, then four continuation bytes|\303\251\200\200\200\200|\303\251\357\277\275\357\277\275\357\277\275\357\277\275|2|1|4|5|0"
  "a 0 byte, then a continuation byte|\0\200|\0\357\277\275|1|1|1|2|1"
)
head -c $((block + 8)) /dev/zero | tr '\0' a >"$scratch/as"
for row in "${pieces[@]}"; do
  IFS='|' read -r name piece repair fault before replaced characters zeros <<<"$row"
  for k in $(seq $((block - 5)) $((block + 2))); do
    file=$scratch/edge-${name// /-}-$k
    { head -c "$k" "$scratch/as"; printf "$piece"; printf z; } >"$file"
    { head -c "$k" "$scratch/as"; printf "$repair"; printf z; } >"$file.repaired"
    size=$(stat -c %s "$file")
    total=$((k + characters + 1))
    with_zeros=""
    [ "$zeros" -ne 0 ] && with_zeros=" ($zeros of them U+0000)"
    if [ "$fault" = - ]; then
      check "$name at byte $k" "$file" 0 "$file.repaired" "valid UTF-8: $size bytes, $total characters"
    else
      plural=s
      [ "$replaced" -eq 1 ] && plural=""
      check "$name at byte $k" "$file" 1 "$file.repaired" \
        "not UTF-8: $size bytes, the first fault at byte $((k + fault)) (line 1, column $((k + before + 1)))" \
        "repaired: $replaced byte$plural replaced by U+FFFD, $((size + 2 * replaced)) bytes, $total characters$with_zeros"
    fi
  done
done 2>&1 | awk '/^FAIL/ || /^  / || !/^ok/ { print; bad = 1 } /^ok/ { n++ } END { print "ok   " n " pieces at the block edge"; exit bad }' ||
  failures=$((failures + 1))

# Files of several blocks: two-byte characters (the edges fall inside them
# and between them), continuation bytes only (every block edge after three of
# them), and a fault after many lines.
head -c 100000 /dev/zero | tr '\0' x | sed 's/x/\xc3\xa9/g' >"$scratch/e-acute"
check "100,000 two-byte characters" "$scratch/e-acute" 0 "$scratch/e-acute" \
  "valid UTF-8: 200000 bytes, 100000 characters"
head -c 150000 /dev/zero | tr '\0' '\200' >"$scratch/continuations"
head -c 150000 /dev/zero | tr '\0' x | sed 's/x/\xef\xbf\xbd/g' >"$scratch/continuations.repaired"
check "150,000 continuation bytes" "$scratch/continuations" 1 "$scratch/continuations.repaired" \
  "not UTF-8: 150000 bytes, the first fault at byte 0 (line 1, column 1)" \
  "repaired: 150000 bytes replaced by U+FFFD, 450000 bytes, 150000 characters"
{ for _ in $(seq 30000); do printf '\342\202\254 line\n'; done; printf 'end \377'; } >"$scratch/lines"
{ for _ in $(seq 30000); do printf '\342\202\254 line\n'; done; printf 'end \357\277\275'; } >"$scratch/lines.repaired"
check "30,000 lines, then FF" "$scratch/lines" 1 "$scratch/lines.repaired" \
  "not UTF-8: 270005 bytes, the first fault at byte 270004 (line 30001, column 5)" \
  "repaired: 1 byte replaced by U+FFFD, 270007 bytes, 210005 characters"

# Every repaired copy against Python's: each byte its decoder rejects (and
# its surrogateescape handler stands for one by one) becomes U+FFFD.
if command -v python3 >/dev/null; then
  python3 - "$checked" <<'PYTHON' && ok "$(wc -l <"$checked") repaired copies as Python's decoder repairs them" ||
import sys
bad = 0
for line in open(sys.argv[1], encoding="utf-8"):
    label, file, repaired = line.rstrip("\n").split("\t")
    text = open(file, "rb").read().decode("utf-8", "surrogateescape")
    want = "".join("\ufffd" if "\udc80" <= c <= "\udcff" else c for c in text).encode()
    if open(repaired, "rb").read() != want:
        print(f"FAIL {label}: Python's decoder repairs it otherwise")
        bad += 1
sys.exit(1 if bad else 0)
PYTHON
    failures=$((failures + 1))
fi

# A file that cannot be read.
if "$program" "$scratch/no such file" >/dev/null 2>&1; [ $? -eq 2 ]; then
  ok "a file that cannot be read: status 2"
else
  fail "a file that cannot be read: not status 2"
fi
[ "$failures" -eq 0 ]
