#!/usr/bin/env python3
# SPDX-License-Identifier: MIT OR Apache-2.0
"""A guard against speed cliffs: compares, within one run of the benchmark,
each of our jobs with the byte-at-a-time loop beside it, for each kind of
text, against the ratio recorded in bench/cliffs.txt. A kind of text whose
ratio has grown five times or more fails: a path that became far slower,
where the noise of a shared machine moves a ratio by a fraction.

    bench/cliffs.py BENCH.csv...            check (exit status 1 on a cliff)
    bench/cliffs.py --record BENCH.csv...   write bench/cliffs.txt anew

The CSV files are those `make bench` and `make bench-sanitized` write; the
ratio of a kind is the median of its inputs' ratios (our time / the
byte-at-a-time loop's time)."""

import csv
import statistics
import sys
from pathlib import Path

RECORD = Path(__file__).resolve().parent / "cliffs.txt"
LIMIT = 5.0
# Jobs with a byte-at-a-time loop beside them; validation and indexing stop
# at a fault or walk it apart, so texts with faults say little there.
JOBS = ("validate", "count", "nth (last)", "lossy")


def kind(name):
    if name.startswith("garbage"):
        return "garbage"
    if "1% 0xFF" in name:
        return "1% faults"
    if name.startswith("short strings"):
        return "short strings"
    if name.startswith("ascii"):
        return "ascii"
    return "corpus"


def ratios(paths):
    times = {}
    for path in paths:
        for row in csv.DictReader(open(path)):
            if row["job"] not in JOBS:
                continue
            key = (row["build"], row["job"], row["input"])
            times.setdefault(key, {})[row["implementation"]] = float(row["median_ns"])
    grouped = {}
    for (build, job, name), by in times.items():
        ours = [v for k, v in by.items() if k not in ("bytewise", "strlen", "strlen+memcpy")
                and not k.startswith(("g_", "utf8proc"))]
        if "bytewise" not in by or not ours or by["bytewise"] <= 0:
            continue
        if job in ("validate", "nth (last)") and kind(name) in ("garbage", "1% faults"):
            continue
        grouped.setdefault((build, job, kind(name)), []).append(ours[0] / by["bytewise"])
    return {k: statistics.median(v) for k, v in grouped.items()}


def main(argv):
    record = argv[:1] == ["--record"]
    paths = argv[1:] if record else argv
    if not paths:
        raise SystemExit(__doc__)
    now = ratios(paths)
    if record:
        lines = [f"{b}\t{j}\t{k}\t{r:.4f}" for (b, j, k), r in sorted(now.items())]
        RECORD.write_text("# build, job, kind of text, our time / the byte-at-a-time loop's time\n"
                          + "\n".join(lines) + "\n")
        print(f"recorded {len(lines)} ratios in {RECORD}")
        return 0
    recorded = {}
    for line in RECORD.read_text().splitlines():
        if line and not line.startswith("#"):
            b, j, k, r = line.split("\t")
            recorded[(b, j, k)] = float(r)
    cliffs = 0
    for key, ratio in sorted(now.items()):
        if key not in recorded:
            continue
        grown = ratio / recorded[key]
        mark = "CLIFF" if grown >= LIMIT else "ok"
        cliffs += mark == "CLIFF"
        print(f"{mark:5} {' / '.join(key):40} {ratio:8.3f} (recorded {recorded[key]:.3f}, {grown:.2f}x)")
    print(f"{cliffs} cliffs of {LIMIT:g}x or more")
    return 1 if cliffs else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
