#!/usr/bin/env bash
# SPDX-License-Identifier: MIT OR Apache-2.0
# Builds the examples as a user would, in C and in C++, each of the three ways
# in: find_package on an installed prefix, pkg-config on the same prefix, and
# add_subdirectory of the source tree. Each program must print exactly
# examples/walk.expected, and is built with warnings as errors.
#
# Installed: the library built with AddressSanitizer; the release preset, as
# the README installs it; and the shared library with Debian's multiarch
# libdir and no build type. The sanitized install must say so and hand its
# consumers -fsanitize=address, and the others must not. The shared library
# must be libutf8text.so.0 with its links, export the thirteen functions
# only, and be what the programs load. A static install moved to another
# prefix must still be found through its .pc file.
#
# From the source tree: with no options at all, the library must be built
# optimised and without a sanitizer flag anywhere; with UTF8TEXT_SANITIZE=ON,
# instrumented.
#   consumers.sh <source dir> <scratch dir> [<C compiler> <C++ compiler>]
# ok never fails, so "check && ok ... || fail ..." is an if-else.
# shellcheck disable=SC2015
set -euo pipefail
src=$1 scratch=$2 cc=${3:-clang} cxx=${4:-clang++}
examples=$src/examples
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$scratch" && mkdir -p "$scratch"
compilers=(-G Ninja "-DCMAKE_C_COMPILER=$cc" "-DCMAKE_CXX_COMPILER=$cxx")
consumer=("$src/tests/consumer" "${compilers[@]}" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
  "-DUTF8TEXT_EXAMPLES=$examples")
failures=0
ok() { echo "ok   $*"; }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
# logged <log> <command...>: runs the command, showing its output only if it fails.
logged() {
  local log=$1
  shift
  "$@" >"$log" 2>&1 || { cat "$log"; exit 1; }
}
expect_output() {
  if "$2" | cmp -s - "$examples/walk.expected"; then
    ok "$1"
  else
    fail "$1: printed"; "$2" | od -c | head
  fi
}
# The words pkg-config prints, its escapes (of spaces in paths) undone.
pkg_config_words() {
  local words
  eval "words=($(pkg-config "$@"))"
  printf '%s\n' "${words[@]}"
}
# has <grep arguments>: grep -q that reads all its input, so that the
# command before it in a pipeline never dies of a closed pipe.
has() { grep "$@" >/dev/null; }
# Every command of a build, compile and link.
build_commands() { ninja -C "$1" -t commands; }
# optimised <what> <build dir>: the library's source is compiled -O2 or -O3.
optimised() {
  local compile
  compile=$(build_commands "$2" | grep -e 'utf8text_objects\.dir/utf8\.cpp\.o -c ' || true)
  if [[ "$compile" =~ \ -O[23]\  ]]; then
    ok "$1 is compiled${BASH_REMATCH[0]% }"
  else
    fail "$1 is compiled: $compile"
  fi
}

# Installed: name, configure arguments, libdir, sanitized (yes/no), kind.
install_variant() {
  local name=$1 libdir=$3 sanitized=$4 kind=$5
  local -a configure
  read -r -a configure <<<"$2"
  local lib=$scratch/lib-$name prefix=$scratch/prefix-$name
  logged "$scratch/$name-configure.log" cmake -S "$src" -B "$lib" "${configure[@]}" \
    "${compilers[@]}" -DCMAKE_INSTALL_LIBDIR="$libdir"
  logged "$scratch/$name-build.log" cmake --build "$lib"
  logged "$scratch/$name-install.log" cmake --install "$lib" --prefix "$prefix"
  [ -f "$prefix/share/man/man3/utf8text.3" ] || fail "$name: no share/man/man3/utf8text.3 installed"
  local flagged=no
  if build_commands "$lib" | has -e '-fsanitize'; then flagged=yes; fi
  [ "$flagged" = "$sanitized" ] || fail "$name: sanitizer flags in the library's build: $flagged"
  optimised "$name: the library" "$lib"

  if [ "$kind" = shared ]; then
    local so=$prefix/$libdir/libutf8text.so
    [ "$(readlink "$so")" = libutf8text.so.0 ] &&
      [ "$(readlink "$so.0")" = "libutf8text.so.0.2.0" ] && [ -f "$so.0.2.0" ] &&
      ok "$name: libutf8text.so -> libutf8text.so.0 -> libutf8text.so.0.2.0" ||
      fail "$name: the installed links: $(ls -l "$prefix/$libdir")"
    local soname
    soname=$(readelf -d "$so.0" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
    [ "$soname" = libutf8text.so.0 ] && ok "$name: SONAME $soname" || fail "$name: SONAME '$soname'"
    if "$here/symbols.sh" "$so.0" >"$scratch/$name-symbols.log"; then
      ok "$name: $(cat "$scratch/$name-symbols.log")"
    else
      fail "$name: $(cat "$scratch/$name-symbols.log")"
    fi
  fi

  # find_package.
  local find=$scratch/find-$name
  logged "$scratch/$name-find.log" cmake -S "${consumer[@]}" -B "$find" \
    -DCMAKE_PREFIX_PATH="$prefix"
  local sanitize_variable=OFF type=STATIC_LIBRARY
  [ "$sanitized" = yes ] && sanitize_variable=ON
  [ "$kind" = shared ] && type=SHARED_LIBRARY
  grep -q "found utf8text 0.2.0: $type, sanitized $sanitize_variable" "$scratch/$name-find.log" &&
    ok "$name: find_package gives a $type, utf8text_SANITIZE $sanitize_variable" ||
    fail "$name: find_package said: $(grep 'found utf8text' "$scratch/$name-find.log")"
  logged "$scratch/$name-find-build.log" cmake --build "$find"
  flagged=no
  if build_commands "$find" | has -e '-fsanitize'; then flagged=yes; fi
  [ "$flagged" = "$sanitized" ] || fail "$name: sanitizer flags in the consumer's build: $flagged"
  expect_output "$name: find_package, C" "$find/walk_c"
  expect_output "$name: find_package, C++" "$find/walk_cpp"

  # pkg-config, from wherever the .pc file is.
  export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
  [ "$(pkg-config --variable=sanitized utf8text)" = "$sanitized" ] &&
    ok "$name: pkg-config says sanitized=$sanitized" || fail "$name: pkg-config's sanitized variable"
  local -a cflags libs
  mapfile -t cflags < <(pkg_config_words --cflags utf8text)
  mapfile -t libs < <(pkg_config_words --libs utf8text)
  flagged=no
  if printf '%s\n' "${libs[@]}" | has -e '-fsanitize'; then flagged=yes; fi
  [ "$flagged" = "$sanitized" ] || fail "$name: sanitizer flags in the .pc file's Libs: $flagged"
  [ "$kind" = shared ] && libs+=("-Wl,-rpath,$prefix/$libdir")
  logged "$scratch/$name-pc.log" "$cc" -std=c11 -Wall -Wextra -Wpedantic -Werror "${cflags[@]}" \
    "$examples/walk.c" "${libs[@]}" -o "$scratch/pc-c-$name"
  logged "$scratch/$name-pc.log" "$cxx" -std=c++17 -Wall -Wextra -Wpedantic -Werror "${cflags[@]}" \
    "$examples/walk.cpp" "${libs[@]}" -o "$scratch/pc-cpp-$name"
  expect_output "$name: pkg-config, C" "$scratch/pc-c-$name"
  expect_output "$name: pkg-config, C++" "$scratch/pc-cpp-$name"
  unset PKG_CONFIG_PATH

  if [ "$kind" = shared ]; then
    for program in "$find/walk_c" "$find/walk_cpp" "$scratch/pc-c-$name" "$scratch/pc-cpp-$name"; do
      ldd "$program" | has "libutf8text.so.0 => $prefix/$libdir/libutf8text.so.0" ||
        fail "$name: $(basename "$program") does not load the installed libutf8text.so.0"
    done
  else
    # The installed tree moved elsewhere: its .pc file finds it there.
    local moved="$scratch/moved prefix/$name"
    mkdir -p "$(dirname "$moved")" && mv "$prefix" "$moved"
    export PKG_CONFIG_PATH=$moved/$libdir/pkgconfig
    mapfile -t cflags < <(pkg_config_words --cflags utf8text)
    mapfile -t libs < <(pkg_config_words --libs utf8text)
    unset PKG_CONFIG_PATH
    logged "$scratch/$name-moved.log" "$cc" -std=c11 -Wall -Wextra -Wpedantic -Werror "${cflags[@]}" \
      "$examples/walk.c" "${libs[@]}" -o "$scratch/moved-c-$name"
    expect_output "$name: pkg-config, the prefix moved" "$scratch/moved-c-$name"
  fi
}

install_variant sanitized "-DCMAKE_BUILD_TYPE=Release -DUTF8TEXT_SANITIZE=ON -DUTF8TEXT_BUILD_TESTS=OFF" \
  lib yes static
install_variant release-preset "--preset release" lib no static
install_variant shared-multiarch "-DBUILD_SHARED_LIBS=ON -DUTF8TEXT_SANITIZE=OFF -DUTF8TEXT_BUILD_TESTS=OFF" \
  lib/x86_64-linux-gnu no shared

# add_subdirectory, with no options, then instrumented.
for name in plain sanitized; do
  sub=$scratch/sub-$name
  options=()
  [ "$name" = sanitized ] && options=(-DUTF8TEXT_SANITIZE=ON)
  logged "$scratch/sub-$name.log" cmake -S "${consumer[@]}" -B "$sub" \
    -DUTF8TEXT_FROM_SOURCE="$src" "${options[@]}"
  logged "$scratch/sub-$name.log" cmake --build "$sub"
  expect_output "add_subdirectory, $name, C" "$sub/walk_c"
  expect_output "add_subdirectory, $name, C++" "$sub/walk_cpp"
  if [ "$name" = plain ]; then
    if build_commands "$sub" | has -e '-fsanitize'; then
      fail "add_subdirectory with no options: a sanitizer flag in the build"
    else
      ok "add_subdirectory with no options: no sanitizer flag in any command"
    fi
    optimised "add_subdirectory with no options: the library" "$sub"
  else
    build_commands "$sub" | has -e '-fsanitize=address' &&
      ok "add_subdirectory, UTF8TEXT_SANITIZE=ON: instrumented" ||
      fail "add_subdirectory, UTF8TEXT_SANITIZE=ON: no -fsanitize=address in the build"
  fi
done
[ "$failures" -eq 0 ]
