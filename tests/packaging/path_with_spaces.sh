#!/usr/bin/env bash
# SPDX-License-Identifier: MIT OR Apache-2.0
# Copies the source tree to a directory whose path has spaces and uses it
# there as a new user would: without GoogleTest, `make run` must still build
# and run hello, saying the tests are left out, and `make test` must stop
# with one line naming the package to install; with GoogleTest, the tests
# whose commands name paths in the tree must pass in that copy (below).
#   path_with_spaces.sh <source dir> <scratch dir>
# ok never fails, so "check && ok ... || fail ..." is an if-else.
# shellcheck disable=SC2015
set -euo pipefail
src=$(cd "$1" && pwd)
mkdir -p "$2"
scratch=$(cd "$2" && pwd)
copy="$scratch/a checkout/with spaces/utf8text"
rm -rf "$scratch/a checkout"
mkdir -p "$copy"
tar -C "$src" --exclude=./.git --exclude=./build --exclude='./build-*' --exclude=./obj-\* -cf - . |
  tar -C "$copy" -xf -
cd "$copy"
failures=0
# make as from a shell of its own, even when this runs under make test.
fresh_make() { env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make --no-print-directory "$@"; }
ok() { echo "ok   $*"; }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# Without GoogleTest (hidden from CMake), through the Makefile.
cmake --preset default -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$scratch/no-gtest.log" 2>&1 ||
  { cat "$scratch/no-gtest.log"; exit 1; }
grep -q 'GoogleTest not found (Debian: libgtest-dev): configured without the tests' \
  "$scratch/no-gtest.log" && ok "configure without GoogleTest says the tests are left out" ||
  fail "configure without GoogleTest does not say so"
if fresh_make run >"$scratch/run.log" 2>&1 && [ "$(tail -n 1 "$scratch/run.log")" = "hello world" ]; then
  ok "make run without GoogleTest runs hello"
else
  fail "make run without GoogleTest:"; tail -n 20 "$scratch/run.log"
fi
if fresh_make test >"$scratch/test.log" 2>&1; then
  fail "make test without GoogleTest succeeded"
else
  # The Makefile's line, then make's own report of the failed target.
  own=$(grep -v -E '^make(\[[0-9]+\])?: \*\*\*' "$scratch/test.log" | tail -n 1)
  [[ "$own" == "make test: GoogleTest is missing; install the Debian package libgtest-dev"* ]] &&
    ok "make test without GoogleTest stops with: $own" || fail "make test without GoogleTest ends with: $own"
fi

# With GoogleTest: what a path can break is the configure, the commands that
# name the tree's own files (compile definitions, test arguments) and the
# scripts that take paths. So the copy builds and runs one kernel's table
# tests (the conformance data read from tests/data), its fuzz replays (each
# given its corpus), hello and the deliverable checks, the library and its
# symbol check, the C header test, the examples, the man page checks (of the
# tree and of an install into the copy), the consumer checks (installs into
# the copy and pkg-config's escapes) and the Makefile's check of its tools. The
# other kernels, the exhaustive tests and the class proof are built from the
# same paths as these and take minutes; they run in the build this test runs
# in.
targets=(hello main_object utf8text header_c_test utf8text_tests_dispatch)
for fuzz_target in validation lossy walk slice kernel; do targets+=("fuzz_${fuzz_target}_replay_dispatch"); done
for example in validate slice count lossy check_file; do targets+=("example_$example"); done
cmake --preset default -DCMAKE_DISABLE_FIND_PACKAGE_GTest=OFF >"$scratch/configure.log" 2>&1 ||
  { cat "$scratch/configure.log"; exit 1; }
cmake --build --preset default -j 2 --target "${targets[@]}" >"$scratch/build.log" 2>&1 ||
  { tail -n 40 "$scratch/build.log"; exit 1; }
if ctest --preset default -R '^(dispatch\.|header_from_c$|deliverables$|library_symbols$|example\.|man_page$|man_pages_install(ed)?$|consumers$|missing_tools$)' \
  -E '_NOT_BUILT$|Exhaustive|FastPaths|Edges|Glib|Iconv|class_proof' >"$scratch/ctest.log" 2>&1; then
  ok "from a path with spaces: $(grep -E 'tests passed' "$scratch/ctest.log")"
else
  fail "from a path with spaces:"; grep -E -A20 'tests passed|The following tests FAILED' "$scratch/ctest.log"
fi
[ "$failures" -eq 0 ]
