#!/usr/bin/env bash
# SPDX-License-Identifier: MIT OR Apache-2.0
# Builds the Debian packages from a copy of the source tree with
# dpkg-buildpackage, which must not warn nor leave in the tree anything that
# .gitignore does not name; unpacks them into a scratch root with dpkg-deb
# -x, and checks what each holds and that a program can use them: the .pc
# file must print -lutf8text alone for /usr, and the example built against
# the unpacked tree with pkg-config (the root as its sysroot) and with
# find_package (the shared library by default, the static one on request)
# must print examples/walk.expected, loading the unpacked libutf8text.so.0.
# The packaged manual pages must pass man_page.sh and open with `man <name>`;
# libutf8text0 must carry the symbols file of the thirteen functions, its
# library RELRO and BIND_NOW; lintian must report no error and no warning.
#   debian.sh <source dir> <scratch dir>
# ok never fails, so "check && ok ... || fail ..." is an if-else.
# shellcheck disable=SC2015
set -euo pipefail
src=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$2"
scratch=$(cd "$2" && pwd)
rm -rf "${scratch:?}"/*
failures=0
ok() { echo "ok   $*"; }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
# has <grep arguments>: grep -q that reads all its input, so that the
# command before it in a pipeline never dies of a closed pipe.
has() { grep "$@" >/dev/null; }
logged() {
  local log=$1
  shift
  "$@" >"$log" 2>&1 || { tail -n 60 "$log"; exit 1; }
}
expect_output() {
  if "$2" | cmp -s - "$src/examples/walk.expected"; then ok "$1"; else fail "$1: printed"; "$2" | od -c | head; fi
}

version=$(sed -n '1s/^utf8text (\([^)]*\)).*/\1/p' "$src/debian/changelog")
copy=$scratch/source/utf8text-$version
mkdir -p "$copy"
tar -C "$src" --exclude=./.git --exclude=./build --exclude='./build-*' --exclude=./obj-\* -cf - . |
  tar -C "$copy" -xf -
# A repository of its own, to see what the build leaves in the tree.
git -C "$copy" init -q && git -C "$copy" add -A
echo "building the packages of utf8text $version with dpkg-buildpackage"
(cd "$copy" && logged "$scratch/dpkg-buildpackage.log" dpkg-buildpackage -us -uc -b)
if grep -E '^dpkg-gensymbols: warning|^dh_missing: warning|^CMake Warning' "$scratch/dpkg-buildpackage.log"; then
  fail "dpkg-buildpackage warned (above)"
fi
left=$(git -C "$copy" ls-files --others --exclude-standard)
[ -z "$left" ] && ok "dpkg-buildpackage leaves nothing in the tree that .gitignore does not name" ||
  fail "dpkg-buildpackage leaves in the tree: $left"

triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
root=$scratch/root
libdir=$root/usr/lib/$triplet
for package in libutf8text0 libutf8text-dev; do
  deb=$scratch/source/${package}_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).deb
  [ -f "$deb" ] || { fail "no $deb"; continue; }
  dpkg-deb -x "$deb" "$root"
  dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||' >"$scratch/$package.files"
done

# What each package holds (documents may be compressed).
holds() {
  local package=$1
  shift
  for path in "$@"; do
    grep -q -x -E "$path" "$scratch/$package.files" || fail "$package lacks $path"
  done
}
lacks() {
  local package=$1
  shift
  for path in "$@"; do
    ! grep -q -x -E "$path" "$scratch/$package.files" || fail "$package holds $path"
  done
}
lib="usr/lib/$triplet"
holds libutf8text0 "$lib/libutf8text\.so\.0" "$lib/libutf8text\.so\.$version" \
  "usr/share/doc/libutf8text0/copyright"
lacks libutf8text0 "$lib/libutf8text\.so" "$lib/libutf8text\.a" "usr/include/.*"
holds libutf8text-dev usr/include/utf8text/utf8.h usr/include/utf8text/version.h \
  "$lib/libutf8text\.a" "$lib/libutf8text\.so" "$lib/pkgconfig/utf8text\.pc" \
  "$lib/cmake/utf8text/utf8textConfig\.cmake" "$lib/cmake/utf8text/utf8textConfigVersion\.cmake" \
  "$lib/cmake/utf8text/utf8text-static-targets\.cmake" \
  "$lib/cmake/utf8text/utf8text-shared-targets\.cmake" \
  "usr/share/doc/libutf8text-dev/LICENSE-MIT(\.gz)?" \
  "usr/share/doc/libutf8text-dev/LICENSE-APACHE(\.gz)?" \
  "usr/share/doc/libutf8text-dev/THIRD-PARTY\.md(\.gz)?" \
  "usr/share/doc/libutf8text-dev/CHANGELOG\.md(\.gz)?" "usr/share/doc/libutf8text-dev/copyright" \
  "usr/share/doc/libutf8text-dev/changelog\.gz"
for page in "$src"/man/*.3; do
  holds libutf8text-dev "usr/share/man/man3/${page##*/}(\.gz)?"
done
lacks libutf8text-dev "$lib/libutf8text\.so\.0.*"
[ "$(readlink "$libdir/libutf8text.so")" = libutf8text.so.0 ] || fail "libutf8text.so points elsewhere"
grep -q "^#define UTF8TEXT_VERSION \"$version\"$" "$root/usr/include/utf8text/version.h" ||
  fail "version.h is not at $version"
for package in libutf8text0 libutf8text-dev; do
  zcat "$root/usr/share/doc/$package/changelog.gz" | sed -n 1p | has "^utf8text ($version)" ||
    fail "$package's changelog.gz is not debian/changelog"
done
[ "$failures" -eq 0 ] && ok "libutf8text0 and libutf8text-dev hold their files"
# The packaged manual pages, as man_page.sh checks the tree's, each opened
# by `man <name>`, and the README that utf8text(3) names.
man_status=0
"$here/../man_page.sh" "$root/usr/share/man/man3" "$src" --installed "$root/usr/share/man" \
  --doc /usr/share/doc/libutf8text-dev/README.md.gz "$root/usr/share/doc/libutf8text-dev/README.md.gz" \
  cc "$root/usr/include" "$libdir/libutf8text.so" "-Wl,-rpath,$libdir" >"$scratch/man_page.log" ||
  man_status=$?
case $man_status in
  0) ok "the packaged manual pages: $(grep -c '^ok' "$scratch/man_page.log") checks of man_page.sh pass" ;;
  77) cat "$scratch/man_page.log" ;;
  *) fail "the packaged manual pages:"; cat "$scratch/man_page.log" ;;
esac

dev_depends=$(dpkg-deb -f "$scratch/source/libutf8text-dev_${version}_"*.deb Depends)
[[ "$dev_depends" == *"libutf8text0 (= $version)"* ]] && ok "libutf8text-dev depends on libutf8text0 (= $version)" ||
  fail "libutf8text-dev depends on: $dev_depends"
if "$here/../symbols.sh" "$libdir/libutf8text.so.0" >"$scratch/symbols.log"; then
  ok "the shared library: $(cat "$scratch/symbols.log")"
else
  fail "the shared library: $(cat "$scratch/symbols.log")"
fi
soname=$(readelf -d "$libdir/libutf8text.so.0" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libutf8text.so.0 ] && ok "SONAME $soname" || fail "SONAME '$soname'"

# The symbols file: debian/libutf8text0.symbols, shipped in the package's
# control area, lists exactly the functions of cmake/utf8text.map.
deb0=$(echo "$scratch/source/libutf8text0_${version}_"*.deb)
exported=$(sed -n 's/^ *\([a-z_0-9]*\);$/\1@Base/p' "$src/cmake/utf8text.map" | sort)
if [ -f "$src/debian/libutf8text0.symbols" ] && dpkg-deb --info "$deb0" symbols >"$scratch/symbols" 2>/dev/null; then
  listed=$(sed -n 's/^ \([^ ]*\) .*/\1/p' "$scratch/symbols" | sort)
  [ "$listed" = "$exported" ] &&
    ok "libutf8text0's symbols file lists the $(wc -l <<<"$listed") functions of cmake/utf8text.map" ||
    fail "libutf8text0's symbols file lists: $(tr '\n' ' ' <<<"$listed")"
else
  fail "no symbols file: debian/libutf8text0.symbols, or in libutf8text0's control area"
fi
# Debian's hardening: the shared library's relocations read-only after
# start-up (RELRO), all of them bound then (BIND_NOW).
readelf -l -W "$libdir/libutf8text.so.0" | has -w GNU_RELRO && ok "the shared library has RELRO" ||
  fail "the shared library has no GNU_RELRO segment"
readelf -d -W "$libdir/libutf8text.so.0" | has -E '\(BIND_NOW\)|\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' &&
  ok "the shared library binds now (BIND_NOW)" || fail "the shared library is not linked -z now"
# lintian: no error and no warning on the packages.
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning --display-level '>=warning' "$scratch/source/utf8text_${version}_"*.changes \
    >"$scratch/lintian.log" 2>&1 && ! grep -E '^[EW]: ' "$scratch/lintian.log" &&
    ok "lintian reports no error and no warning" ||
    { fail "lintian:"; cat "$scratch/lintian.log"; }
else
  fail "lintian is not installed (Debian: lintian, or run make deps)"
fi

# pkg-config: the packaged .pc file names /usr, so that for the system's
# prefix it prints -lutf8text and nothing else; with the unpacked root as
# sysroot, the example built with what it prints.
loads_unpacked() {
  ldd "$2" | has "libutf8text.so.0 => $libdir/libutf8text.so.0" || fail "$1 does not load $libdir/libutf8text.so.0"
}
flags=()
export PKG_CONFIG_PATH=$libdir/pkgconfig
[ "$(pkg-config --modversion utf8text)" = "$version" ] || fail "pkg-config --modversion: $(pkg-config --modversion utf8text)"
[ "$(pkg-config --variable=sanitized utf8text)" = no ] || fail "the packaged library says it is sanitized"
! pkg-config --libs utf8text | has -e -fsanitize || fail "the .pc file hands out -fsanitize"
read -r -a cflags_words <<<"$(pkg-config --cflags utf8text)"
read -r -a libs_words <<<"$(pkg-config --libs utf8text)"
[ "${#cflags_words[@]}" -eq 0 ] && [ "${libs_words[*]}" = -lutf8text ] &&
  ok "pkg-config --cflags --libs utf8text for /usr: -lutf8text and nothing else" ||
  fail "pkg-config for /usr: --cflags '${cflags_words[*]}', --libs '${libs_words[*]}'"
unset PKG_CONFIG_PATH
eval "flags=($(PKG_CONFIG_SYSROOT_DIR=$root PKG_CONFIG_LIBDIR=$root/usr/lib/$triplet/pkgconfig \
  pkg-config --cflags --libs utf8text))"
logged "$scratch/pc.log" cc -std=c11 -Wall -Wextra -Wpedantic -Werror "$src/examples/walk.c" "${flags[@]}" \
  "-Wl,-rpath,$libdir" -o "$scratch/walk-sysroot"
expect_output "pkg-config with the unpacked root as sysroot: the example, linked with the shared library" \
  "$scratch/walk-sysroot"
loads_unpacked "pkg-config's program" "$scratch/walk-sysroot"

# The example with find_package: shared by default, static on request.
for shared in default OFF; do
  build=$scratch/find-$shared
  options=()
  [ "$shared" = OFF ] && options=(-Dutf8text_SHARED_LIBS=OFF)
  logged "$scratch/find-$shared.log" cmake -S "$src/tests/consumer" -B "$build" -G Ninja \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DUTF8TEXT_EXAMPLES="$src/examples" \
    -DCMAKE_PREFIX_PATH="$root/usr" "${options[@]}"
  type=SHARED_LIBRARY
  [ "$shared" = OFF ] && type=STATIC_LIBRARY
  grep -q "found utf8text $version: $type, sanitized OFF" "$scratch/find-$shared.log" ||
    fail "find_package ($shared) said: $(grep 'found utf8text' "$scratch/find-$shared.log")"
  logged "$scratch/find-$shared-build.log" cmake --build "$build"
  for language in c cpp; do
    expect_output "find_package, utf8text_SHARED_LIBS $shared: the example in $language, a $type" \
      "$build/walk_$language"
    if [ "$shared" = OFF ]; then
      ! readelf -d "$build/walk_$language" | has libutf8text || fail "the static link needs libutf8text"
    else
      loads_unpacked "find_package's walk_$language" "$build/walk_$language"
    fi
  done
done
[ "$failures" -eq 0 ]
