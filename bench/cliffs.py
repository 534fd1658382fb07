#!/usr/bin/env python3
# SPDX-License-Identifier: MIT OR Apache-2.0
"""A guard against speed cliffs: compares, within one run of the benchmark,
each of our jobs with the byte-at-a-time loop beside it, on each input,
against the ratio recorded in bench/cliffs.txt. An input whose ratio has
grown five times or more fails: a path that became far slower, where the
noise of a shared machine moves a ratio by a fraction (in three smoke runs
here, by at most 2.8 times).

    bench/cliffs.py BENCH.csv...            check (exit status 1 on a cliff)
    bench/cliffs.py --record BENCH.csv...   write bench/cliffs.txt anew

The CSV files are those `make bench` and `make bench-sanitized` write; a
ratio is our time over the byte-at-a-time loop's. Lossy conversion under
AddressSanitizer is left out: the allocator's 3n + 1 block dominates it, and
its time moved 29 times between smoke runs here."""

import csv
import statistics
import sys
from pathlib import Path

RECORD = Path(__file__).resolve().parent / "cliffs.txt"
LIMIT = 5.0
# Jobs with a byte-at-a-time loop beside them; validation and indexing stop
# at a fault or walk it apart, so texts with faults say little there.
JOBS = ("validate", "count", "nth (last)", "lossy")
OURS = {"validate": "validate_utf8", "count": "utf8_char_count", "nth (last)": "nth_utf8_char",
        "lossy": "make_utf8_string_lossy"}


def kind(name):
    if name.startswith("garbage"):
        return "garbage"
    if "1% 0xFF" in name:
        return "1% faults"
    return "text"


def ratios(paths):
    times = {}
    for path in paths:
        for row in csv.DictReader(open(path)):
            if row["job"] not in JOBS:
                continue
            key = (row["build"], row["job"], row["input"])
            times.setdefault(key, {})[row["implementation"]] = float(row["median_ns"])
    found = {}
    for (build, job, name), by in times.items():
        if (build, job) == ("sanitized", "lossy"):
            continue
        if job in ("validate", "nth (last)") and kind(name) != "text":
            continue
        if OURS[job] in by and by.get("bytewise", 0) > 0:
            found[(build, job, name)] = by[OURS[job]] / by["bytewise"]
    return found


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
        print("(the committed record keeps the largest ratio of three smoke runs)")
        print(f"recorded {len(lines)} ratios in {RECORD}")
        return 0
    recorded = {}
    for line in RECORD.read_text().splitlines():
        if line and not line.startswith("#"):
            b, j, k, r = line.split("\t")
            recorded[(b, j, k)] = float(r)
    cliffs = 0
    compared = 0
    for key, ratio in sorted(now.items()):
        if key not in recorded:
            continue
        compared += 1
        grown = ratio / recorded[key]
        if grown >= LIMIT:
            cliffs += 1
            print(f"CLIFF {' / '.join(key)}: {ratio:.3f}, recorded {recorded[key]:.3f} ({grown:.1f}x)")
    print(f"{cliffs} cliffs of {LIMIT:g}x or more in {compared} ratios")
    return 1 if cliffs else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
