#!/usr/bin/env bash
# SPDX-License-Identifier: MIT OR Apache-2.0
# Builds the examples as a user would, in C and in C++, each of the three ways
# in: find_package on an installed prefix, pkg-config on the same prefix, and
# add_subdirectory of the source tree; with the library instrumented and not.
# Each program must print exactly examples/walk.expected.
#   consumers.sh <source dir> <scratch dir>
set -euo pipefail
src=$1 scratch=$2
examples=$src/examples
rm -rf "$scratch" && mkdir -p "$scratch"
generator=(-G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
quiet() { "$@" >"$scratch/last.log" 2>&1 || { cat "$scratch/last.log"; exit 1; }; }
failures=0
expect_output() {
  if "$2" | cmp -s - "$examples/walk.expected"; then
    echo "ok   $1"
  else
    echo "FAIL $1: printed"; "$2" | od -c | head; failures=$((failures + 1))
  fi
}

for sanitize in ON OFF; do
  prefix=$scratch/prefix-$sanitize
  quiet cmake -S "$src" -B "$scratch/lib-$sanitize" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DUTF8TEXT_SANITIZE=$sanitize -DUTF8TEXT_BUILD_TESTS=OFF
  quiet cmake --build "$scratch/lib-$sanitize"
  quiet cmake --install "$scratch/lib-$sanitize" --prefix "$prefix"

  quiet cmake -S "$src/tests/consumer" -B "$scratch/find-$sanitize" "${generator[@]}" \
    -DCMAKE_PREFIX_PATH="$prefix" -DUTF8TEXT_EXAMPLES="$examples"
  quiet cmake --build "$scratch/find-$sanitize"
  expect_output "find_package, sanitize $sanitize, C" "$scratch/find-$sanitize/walk_c"
  expect_output "find_package, sanitize $sanitize, C++" "$scratch/find-$sanitize/walk_cpp"

  export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
  [ -d "$prefix/lib/pkgconfig" ] || PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name utf8text.pc)")
  # shellcheck disable=SC2046
  quiet clang -std=c11 $(pkg-config --cflags utf8text) "$examples/walk.c" \
    $(pkg-config --libs utf8text) -o "$scratch/pc-c-$sanitize"
  # shellcheck disable=SC2046
  quiet clang++ -std=c++17 $(pkg-config --cflags utf8text) "$examples/walk.cpp" \
    $(pkg-config --libs utf8text) -o "$scratch/pc-cpp-$sanitize"
  expect_output "pkg-config, sanitize $sanitize, C" "$scratch/pc-c-$sanitize"
  expect_output "pkg-config, sanitize $sanitize, C++" "$scratch/pc-cpp-$sanitize"

  quiet cmake -S "$src/tests/consumer" -B "$scratch/sub-$sanitize" "${generator[@]}" \
    -DUTF8TEXT_FROM_SOURCE="$src" -DUTF8TEXT_SANITIZE=$sanitize -DUTF8TEXT_EXAMPLES="$examples"
  quiet cmake --build "$scratch/sub-$sanitize"
  expect_output "add_subdirectory, sanitize $sanitize, C" "$scratch/sub-$sanitize/walk_c"
  expect_output "add_subdirectory, sanitize $sanitize, C++" "$scratch/sub-$sanitize/walk_cpp"
done
[ "$failures" -eq 0 ]
