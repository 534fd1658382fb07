#!/usr/bin/env bash
# SPDX-License-Identifier: MIT OR Apache-2.0
# The version is set once, in CMakeLists.txt; the files written by hand that
# carry it must agree: the newest entries of debian/changelog and of
# CHANGELOG.md, and the title line of each manual page.
#   version.sh <source dir> <project version>
set -u
src=$1 version=$2
failures=0
debian=$(sed -n '1s/^utf8text (\([^)]*\)).*/\1/p' "$src/debian/changelog")
[ "$debian" = "$version" ] || { echo "FAIL: debian/changelog is at '$debian', the project at $version"; failures=1; }
changelog=$(sed -n 's/^## \([0-9][^ ]*\).*/\1/p' "$src/CHANGELOG.md" | head -n 1)
[ "$changelog" = "$version" ] || { echo "FAIL: CHANGELOG.md's newest entry is '$changelog', the project at $version"; failures=1; }
pages=0
for page in "$src"/man/*.3; do
  pages=$((pages + 1))
  man=$(sed -n 's/^\.TH [A-Z0-9_]* 3 [^ ]* "utf8text \([^"]*\)".*/\1/p' "$page")
  [ "$man" = "$version" ] || { echo "FAIL: the manual page man/${page##*/} is at '$man', the project at $version"; failures=1; }
done
[ "$failures" -eq 0 ] && echo "version: $version in CMakeLists.txt, debian/changelog, CHANGELOG.md and the $pages pages in man/"
[ "$failures" -eq 0 ]
