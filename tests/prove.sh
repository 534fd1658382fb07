#!/usr/bin/env bash
# SPDX-License-Identifier: MIT OR Apache-2.0
# Runs the class proof of every kernel in each build directory given, one
# kernel after another, each on two threads, and ends with one line of the
# totals: "N passed, M failed". Arguments after -- go to every proof.
#   tests/prove.sh <build dir>... [-- <proof options>]
set -uo pipefail
dirs=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  dirs+=("$1")
  shift
done
[ $# -gt 0 ] && shift
out=$(mktemp)
trap 'rm -f "$out"' EXIT
passed=0
failed=0
for dir in "${dirs[@]}"; do
  proofs=("$dir"/tests/utf8text_class_proof_*)
  if [ ! -x "${proofs[0]}" ]; then
    echo "no class proofs in $dir/tests"
    failed=$((failed + 1))
    continue
  fi
  for proof in "${proofs[@]}"; do
    "$proof" "$@" | tee "$out"
    if [[ "$(tail -n 1 "$out")" =~ :\ ([0-9]+)\ passed,\ ([0-9]+)\ failed ]]; then
      passed=$((passed + BASH_REMATCH[1]))
      failed=$((failed + BASH_REMATCH[2]))
    else
      echo "$proof ended without its totals"
      failed=$((failed + 1))
    fi
  done
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
