#!/usr/bin/env bash
# SPDX-License-Identifier: MIT OR Apache-2.0
# Runs an example program and compares what it prints, byte for byte, with
# the output the README shows for it.
#   example.sh <program> <expected output>
set -uo pipefail
program=$1 expected=$2
printed=$(mktemp)
trap 'rm -f "$printed"' EXIT
"$program" >"$printed"
status=$?
[ "$status" -eq 0 ] || { echo "FAIL $(basename "$program") exited with status $status"; exit 1; }
if diff -u "$expected" "$printed"; then
  echo "ok   $(basename "$program") prints $(basename "$expected")"
else
  echo "FAIL $(basename "$program"): above, - what $(basename "$expected") has, + what it printed"
  exit 1
fi
