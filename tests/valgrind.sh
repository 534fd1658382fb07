#!/usr/bin/env bash
# SPDX-License-Identifier: MIT OR Apache-2.0
# Runs the uninstrumented build's tests under valgrind's memcheck, failing on
# any error or leak. The exhaustive tests are left to the sanitizer build:
# under valgrind they would take the better part of an hour. valgrind 3.19
# does not know AVX-512: the kernel compiled for it is left out here (the
# sanitizer build tests it), and under valgrind the C library reports no
# AVX-512, so the library as shipped keeps to AVX2 there.
#   tests/valgrind.sh <build dir of the plain preset>
set -eu
build=$1
here=$(cd "$(dirname "$0")" && pwd)
memcheck=(valgrind -q --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect)
# One test program and one replay of each fuzz target per kernel.
skip_avx512() {
  case $1 in *_avx512) echo "== ${1##*/}: skipped, valgrind does not know AVX-512"; return 0 ;; esac
  return 1
}
for program in "$build"/tests/utf8text_tests_*; do
  [ -x "$program" ] && [ ! -d "$program" ] || continue
  skip_avx512 "$program" && continue
  echo "== ${program##*/}"
  "${memcheck[@]}" "$program" --gtest_brief=1
done
echo "== header_c_test"
"${memcheck[@]}" "$build/tests/header_c_test"
echo "== hello"
"${memcheck[@]}" "$build/hello" >/dev/null
for replay in "$build"/fuzz/fuzz_*_replay_*; do
  skip_avx512 "$replay" && continue
  target=${replay##*/fuzz_}
  target=${target%%_replay_*}
  echo "== ${replay##*/}"
  "${memcheck[@]}" "$replay" "$here/../fuzz/corpus/$target"
done
echo "valgrind: no errors"
