#!/usr/bin/env bash
# SPDX-License-Identifier: MIT OR Apache-2.0
# Runs the Makefile's front door with one tool at a time missing from PATH
# and checks that it stops with one line naming that tool and its Debian
# package, before CMake says anything. PATH holds only links to the other
# tools; a clang without AddressSanitizer's runtime is a script that does not
# find it.
#   missing_tools.sh <source dir> <scratch dir>
# ok never fails, so "check && ok ... || fail ..." is an if-else.
# shellcheck disable=SC2015
set -uo pipefail
src=$(cd "$1" && pwd)
mkdir -p "$2"
scratch=$(cd "$2" && pwd)
failures=0
ok() { echo "ok   $*"; }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# Each row: target, the tool left out, the words of the line it must print.
rows=(
  "run|cmake|cmake is missing; install the Debian package cmake"
  "run|ninja|ninja is missing; install the Debian package ninja-build"
  "run|clang|clang is missing; install the Debian package clang"
  "test|clang++|clang++ is missing; install the Debian package clang"
  "run|clang-rt|clang's AddressSanitizer runtime is missing; install the Debian package libclang-rt-14-dev"
  "gcc-test|g++|g++ is missing; install the Debian package g++"
  "deb-test|lintian|lintian is missing; install the Debian package lintian"
)
tools=(cmake ninja clang clang++ gcc g++ cc dpkg-buildpackage dh lintian)
for row in "${rows[@]}"; do
  IFS='|' read -r target missing words <<<"$row"
  bin=$scratch/bin-$missing
  rm -rf "$bin" && mkdir -p "$bin"
  for tool in "${tools[@]}"; do
    [ "$tool" = "$missing" ] && continue
    # A stand-in: the front door only asks whether each is there.
    printf '#!/bin/sh\nexit 0\n' >"$bin/$tool"
    chmod +x "$bin/$tool"
  done
  if [ "$missing" = clang-rt ]; then
    # clang -print-file-name prints the bare name of a file it does not find.
    # shellcheck disable=SC2016 # the stand-in's own $1
    printf '#!/bin/sh\necho "${1#-print-file-name=}"\n' >"$bin/clang"
  elif [ "$missing" != clang ]; then
    # A clang that finds its runtime (a file that is there).
    printf '#!/bin/sh\necho %s\n' "$src/Makefile" >"$bin/clang"
  fi
  printed=$(cd "$scratch" && env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL PATH="$bin" \
    /usr/bin/make --no-print-directory -f "$src/Makefile" "$target" 2>&1)
  status=$?
  first=$(head -n 1 <<<"$printed")
  want="make $target: $words (or run make deps)"
  [ "$status" -ne 0 ] && [ "$first" = "$want" ] && ok "$missing missing: $first" ||
    fail "$missing missing: make $target exited with status $status and printed: $printed"
done
[ "$failures" -eq 0 ]
