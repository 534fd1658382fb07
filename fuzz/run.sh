#!/usr/bin/env bash
# SPDX-License-Identifier: MIT OR Apache-2.0
# Runs each fuzz target with libFuzzer for a number of seconds and reports
# its executions per second. New inputs go to <build>/corpus/<target>; the
# checked-in seeds are read, never written.
#   fuzz/run.sh <build dir> <seconds>
set -u
build=$1 seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
status=0
for target in validation lossy walk slice kernel; do
  mkdir -p "$build/corpus/$target"
  log="$build/fuzz_$target.log"
  if "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
      -artifact_prefix="$build/" "$build/corpus/$target" "$here/corpus/$target" 2>"$log"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    printf 'fuzz_%-10s %10s runs in %ss, %8s exec/s\n' "$target" "$runs" "$seconds" "$rate"
  else
    echo "fuzz_$target FAILED; the end of $log:"
    tail -n 30 "$log"
    status=1
  fi
done
exit $status
