#!/usr/bin/python3
# SPDX-License-Identifier: MIT OR Apache-2.0
"""Draws the benchmark's medians, as written by `make bench` and
`make bench-sanitized`, into one SVG: for each job, the GB/s of every
implementation on every input, release and sanitized side by side (each of
our kernels too, called directly), and at the bottom the throughput of
validation and counting over text sizes, ours and simdutf's. Also prints the
README's speed tables from the same medians.

    bench/plot.py RELEASE.csv SANITIZED.csv OUT.svg [MORE.csv...]

MORE.csv: other runs of the same two builds (copies of their bench.csv),
each assigned to its build by its `build` column; each case keeps its least
median over the runs, the one a busy moment of a shared machine touched
least.

Needs Debian's python3-matplotlib (hence /usr/bin/python3)."""

import csv
import sys

import matplotlib

matplotlib.use("svg")
import matplotlib.pyplot as plt  # noqa: E402
import math  # noqa: E402

from matplotlib.ticker import FuncFormatter, NullLocator  # noqa: E402

BUILDS = ("release", "sanitized")
SCALING = ("validate scaling", "count scaling")
# Each kernel over text sizes: printed by the benchmark, not drawn.
LEFT_OUT = ("validate scaling by kernel", "count scaling by kernel")
# Validation and walking stop at the first fault, so on the texts with
# faults their time says nothing of throughput: those points are left out.
STOP_AT_FAULT = ("validate", "walk+decode")
PLAIN_NUMBERS = FuncFormatter(lambda value, _: f"{value:g}")

# Colour and marker by whose implementation it is.
STYLES = {
    "ours": dict(color="#c0392b", marker="o", s=26, zorder=4),
    "strlen": dict(color="#7f7f7f", marker="|", s=40, zorder=3),
    "bytewise": dict(color="#2e6fb7", marker="v", s=16, zorder=3),
    "glib": dict(color="#2b9348", marker="s", s=13, zorder=3),
    "utf8proc": dict(color="#e08e0b", marker="D", s=12, zorder=3),
    "simdutf": dict(color="#7b3fa0", marker="P", s=22, zorder=3),
    "sse2": dict(color="#f4a582", marker="<", s=16, zorder=3),
    "avx2": dict(color="#d6604d", marker=">", s=16, zorder=3),
    "avx512": dict(color="#67001f", marker="^", s=16, zorder=3),
    "portable": dict(color="#fddbc7", marker="x", s=16, zorder=3),
}
KERNELS = ("portable", "sse2", "avx2", "avx512")
# Over text sizes: the colour of each job's implementation.
SCALING_COLOURS = {
    ("validate scaling", "ours"): STYLES["ours"]["color"],
    ("validate scaling", "strlen"): STYLES["strlen"]["color"],
    ("validate scaling", "simdutf"): STYLES["simdutf"]["color"],
    ("count scaling", "ours"): STYLES["bytewise"]["color"],
    ("count scaling", "simdutf"): "#c77dde",
}


def whose(implementation):
    if implementation.endswith("simdutf"):
        return "simdutf"
    if implementation in KERNELS:
        return implementation
    if implementation.startswith("strlen"):
        return "strlen"
    if implementation.startswith("bytewise"):
        return "bytewise"
    if implementation.startswith("g_"):
        return "glib"
    if implementation.startswith("utf8proc"):
        return "utf8proc"
    return "ours"


def read(path, build):
    try:
        with open(path, newline="") as f:
            rows = list(csv.DictReader(f))
    except FileNotFoundError:
        target = "bench" if build == "release" else "bench-sanitized"
        sys.exit(f"{path}: not found; `make {target}` writes it")
    for row in rows:
        row["bytes"] = int(row["bytes"])
        row["median_ns"] = float(row["median_ns"])
        row["gb_per_s"] = float(row["gb_per_s"])
    return rows


def config(rows):
    return {(r["build"], r["kernel"], r.get("simdutf_kernel", "")) for r in rows}


def least_medians(runs):
    """One run's rows, each case's median the least over the runs given, of
    the same build with the same kernels."""
    if len({c for rows in runs for c in config(rows)}) > 1:
        sys.exit("runs of different builds or kernels: "
                 + ", ".join(sorted("/".join(c) for rows in runs for c in config(rows))))
    least = {}
    for rows in runs:
        for r in rows:
            key = (r["job"], r["input"], r["implementation"], r["bytes"])
            if key not in least or r["median_ns"] < least[key]["median_ns"]:
                least[key] = r
    return list(least.values())


def in_order(values):
    return list(dict.fromkeys(values))


def size_label(n):
    for unit, size in (("MiB", 1 << 20), ("KiB", 1 << 10)):
        if n >= size:
            return f"{n // size} {unit}"
    return f"{n} B"


def draw(rows, out):
    # The kernel our library chose, and simdutf's where it was measured.
    kernels = {b: "/".join(in_order(r["kernel"] for r in rows[b])) for b in BUILDS}
    for b in BUILDS:
        simdutf = "/".join(in_order(r.get("simdutf_kernel") or "" for r in rows[b]))
        if simdutf:
            kernels[b] += f"; simdutf {simdutf}"
    plain = {b: [r for r in rows[b] if r["job"] not in SCALING + LEFT_OUT
                 and not (r["job"] in STOP_AT_FAULT and "0xFF" in r["input"])] for b in BUILDS}
    jobs = in_order(r["job"] for b in BUILDS for r in plain[b])
    inputs = in_order(r["input"] for b in BUILDS for r in plain[b])

    plt.rcParams.update({"svg.fonttype": "none", "svg.hashsalt": "utf8text", "font.size": 7,
                         "font.sans-serif": ["DejaVu Sans", "Arial"]})
    heights = [len(inputs) * 0.12 for _ in jobs] + [2.6]
    gap, top, bottom = 0.7, 0.3, 0.8
    total = sum(heights) + gap * len(jobs) + top + bottom
    fig, axes = plt.subplots(len(jobs) + 1, 2, figsize=(11, total),
                             gridspec_kw={"height_ratios": heights, "wspace": 0.12,
                                          "hspace": gap / (sum(heights) / len(heights))})
    fig.subplots_adjust(left=0.2, right=0.8, top=1 - top / total, bottom=bottom / total)
    where = {name: i for i, name in enumerate(inputs)}

    for j, job in enumerate(jobs):
        row_axes = axes[j]
        for k, build in enumerate(BUILDS):
            ax = row_axes[k]
            measured = [r for r in plain[build] if r["job"] == job]
            for implementation in in_order(r["implementation"] for r in measured):
                points = [r for r in measured if r["implementation"] == implementation]
                style = STYLES[whose(implementation)]
                ax.scatter([r["gb_per_s"] for r in points], [where[r["input"]] for r in points],
                           label=implementation, linewidths=1.2 if style["marker"] == "|" else 0,
                           **style)
            ax.set_xscale("log")
            ax.xaxis.set_major_formatter(PLAIN_NUMBERS)
            ax.xaxis.set_minor_locator(NullLocator())
            ax.set_ylim(len(inputs) - 0.5, -0.5)
            ax.set_yticks(range(len(inputs)))
            ax.set_yticklabels(inputs if k == 0 else [], fontsize=6)
            ax.grid(True, axis="x", color="#e5e5e5", linewidth=0.5)
            ax.grid(True, axis="y", color="#f2f2f2", linewidth=0.5)
            ax.set_axisbelow(True)
            ax.tick_params(axis="y", length=0)
            ax.set_title(f"{job}: {build} ({kernels[build]})", fontsize=8, loc="left")
            ax.set_xlabel("GB/s (log scale)", fontsize=6, labelpad=1)
        # Whole powers of ten at both ends, the same for both builds.
        low = 10 ** math.floor(math.log10(min(a.get_xlim()[0] for a in row_axes)))
        high = 10 ** math.ceil(math.log10(max(a.get_xlim()[1] for a in row_axes)))
        for ax in row_axes:
            ax.set_xlim(low, high)
        row_axes[1].legend(loc="upper left", bbox_to_anchor=(1.02, 1), frameon=False, fontsize=7)

    scaling_axes = axes[-1]
    for k, build in enumerate(BUILDS):
        ax = scaling_axes[k]
        scaled = [r for r in rows[build] if r["job"] in SCALING]
        sources = in_order(r["input"] for r in scaled)
        for job in SCALING:
            for implementation in in_order(r["implementation"] for r in scaled if r["job"] == job):
                for s, source in enumerate(sources):
                    points = sorted((r["bytes"], r["gb_per_s"]) for r in scaled
                                    if r["job"] == job and r["implementation"] == implementation
                                    and r["input"] == source)
                    if not points:
                        continue
                    colour = SCALING_COLOURS[(job, whose(implementation))]
                    ax.plot([p[0] for p in points], [p[1] for p in points], color=colour,
                            linestyle=("-", "--", ":")[s % 3], marker=".", markersize=3,
                            linewidth=1, label=f"{implementation}, {source.split('/')[-1]}")
        ax.set_xscale("log", base=2)
        ax.set_yscale("log")
        ax.yaxis.set_major_formatter(PLAIN_NUMBERS)
        ticks = sorted({r["bytes"] for r in scaled if r["bytes"] & (r["bytes"] - 1) == 0})
        ax.set_xticks(ticks)
        ax.set_xticklabels([size_label(t) for t in ticks], rotation=45, ha="right", fontsize=6)
        ax.minorticks_off()
        ax.grid(True, color="#e5e5e5", linewidth=0.5)
        ax.set_title(f"by text size: {build} ({kernels[build]})", fontsize=8, loc="left")
        ax.set_xlabel("text size (cut at a character boundary)")
        if k == 0:
            ax.set_ylabel("GB/s (log scale)")
    low = min(a.get_ylim()[0] for a in scaling_axes)
    high = max(a.get_ylim()[1] for a in scaling_axes)
    for ax in scaling_axes:
        ax.set_ylim(low, high)
    scaling_axes[1].tick_params(labelleft=False)
    scaling_axes[1].legend(loc="upper left", bbox_to_anchor=(1.02, 1), frameon=False, fontsize=7)

    fig.text(0.2, 0.15 / total, "Validation and walking stop at the first fault: "
             "on the texts with faults they are not timed. Each kernel is called directly, "
             "whatever the CPU question would choose.", fontsize=6, color="#555555")
    fig.savefig(out, metadata={"Date": None})
    print(f"drawn into {out}")


# The README's first table: (job, input as in the CSV, as shown). The
# corpus median is the median over the corpus files, of GB/s and of ratios.
CORPUS_MEDIAN = "corpus median"
TABLE = [
    ("validate", "lipsum/Latin-Lipsum", "ASCII (lipsum Latin)"),
    ("validate", "wikipedia-mars/english", "99% ASCII (Mars, en)"),
    ("validate", "lipsum/Arabic-Lipsum", "Arabic (lipsum)"),
    ("validate", "lipsum/Chinese-Lipsum", "Chinese (lipsum)"),
    ("validate", "lipsum/Emoji-Lipsum", "Emoji (lipsum)"),
    ("validate", CORPUS_MEDIAN, "median of the 27 corpus files"),
    ("validate", "short strings (10,000 of 8-64 bytes)", "10,000 short strings"),
    ("count", "lipsum/Chinese-Lipsum", "Chinese (lipsum)"),
    ("count", "wikipedia-mars/english", "99% ASCII (Mars, en)"),
    ("count", CORPUS_MEDIAN, "median of the 27 corpus files"),
    ("count", "short strings (10,000 of 8-64 bytes)", "10,000 short strings"),
    ("nth (last)", "lipsum/Emoji-Lipsum", "Emoji (lipsum)"),
    ("lossy", "lipsum/Chinese-Lipsum", "Chinese (lipsum)"),
    ("lossy", "wikipedia-mars/english", "99% ASCII (Mars, en)"),
    ("lossy", "lipsum/Latin, 1% 0xFF", "Latin, 1% 0xFF"),
    ("lossy", "lipsum/Chinese, 1% 0xFF", "Chinese, 1% 0xFF"),
    ("walk+decode", "lipsum/Chinese-Lipsum", "Chinese (lipsum)"),
]
# The second: our time over strlen+simdutf's by text size.
SIZES = (16, 64, 256, 1 << 10, 16 << 10, 1 << 20, 16 << 20)
SOURCES = (("wikipedia-mars/english", "English"), ("lipsum/Chinese-Lipsum", "Chinese"),
           ("lipsum/Emoji-Lipsum", "Emoji"))
# The third: each kernel, called directly, on these inputs.
KERNEL_INPUTS = [
    ("lipsum/Chinese-Lipsum", "Chinese (lipsum)"),
    ("lipsum/Emoji-Lipsum", "Emoji (lipsum)"),
    ("wikipedia-mars/english", "99% ASCII (Mars, en)"),
    (CORPUS_MEDIAN, "median of the 27 corpus files"),
    ("short strings (10,000 of 8-64 bytes)", "10,000 short strings"),
]


def is_corpus_file(name):
    return name.startswith(("lipsum/", "wikipedia-mars/")) and "0xFF" not in name


def median(values):
    values = sorted(values)
    if not values:
        return None
    middle = len(values) // 2
    return values[middle] if len(values) % 2 else (values[middle - 1] + values[middle]) / 2


def by_input(rows, job):
    """{input: {implementation: row}} for one job."""
    found = {}
    for r in rows:
        if r["job"] == job:
            found.setdefault(r["input"], {})[r["implementation"]] = r
    return found


def gigabytes(value):
    return "—" if value is None else f"{value:.1f}" if value >= 10 else f"{value:.2f}"


def ratio(value):
    return "—" if value is None else f"{value:.3f}"


def measure(found, name, ours, theirs):
    """Our GB/s and our time over theirs (None where missing) on an input,
    or their medians over the corpus files."""
    names = [n for n in found if is_corpus_file(n)] if name == CORPUS_MEDIAN else [name]
    speeds, ratios = [], []
    for n in names:
        by = found.get(n, {})
        mine = next((by[i] for i in by if i == ours), None)
        if mine is None:
            continue
        speeds.append(mine["gb_per_s"])
        other = next((by[i] for i in by if whose(i) in theirs), None)
        if other is not None:
            ratios.append(mine["median_ns"] / other["median_ns"])
    return median(speeds), median(ratios)


def ours_in(found):
    for by in found.values():
        for implementation in by:
            if whose(implementation) == "ours":
                return implementation
    return None


def table(rows):
    print("| job | input | release GB/s | ÷ strlen | ÷ simdutf | ÷ bytewise | ÷ glib (utf8proc) "
          "| ASan GB/s | ÷ simdutf | ÷ bytewise | ÷ glib (utf8proc) |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    peers = {"release": [("strlen",), ("simdutf",), ("bytewise",), ("glib", "utf8proc")],
             "sanitized": [("simdutf",), ("bytewise",), ("glib", "utf8proc")]}
    for job, name, shown in TABLE:
        cells = []
        for build in BUILDS:
            found = by_input(rows[build], job)
            ours = ours_in(found)
            speed = None
            out = []
            for theirs in peers[build]:
                speed, value = measure(found, name, ours, theirs)
                out.append(ratio(value))
            cells += [gigabytes(speed)] + out
        print(f"| {job} | {shown} | " + " | ".join(cells) + " |")


def size_of(n):
    """The size a text of the scaling was cut from: the power of two at or above n."""
    size = 1
    while size < n:
        size *= 2
    return size


def size_table(rows):
    print("| build | job | text | " + " | ".join(size_label(n) for n in SIZES) + " |")
    print("|---|---|---|" + "---|" * len(SIZES))
    for build in BUILDS:
        for job in SCALING:
            for source, shown in SOURCES:
                times = {}
                for r in rows[build]:
                    if r["job"] == job and r["input"] == source:
                        times.setdefault(size_of(r["bytes"]), {})[whose(r["implementation"])] = \
                            r["median_ns"]
                cells = []
                for n in SIZES:
                    by = times.get(n, {})
                    both = "ours" in by and "simdutf" in by
                    cells.append(ratio(by["ours"] / by["simdutf"] if both else None))
                print(f"| {build} | {job.split()[0]} | {shown} | " + " | ".join(cells) + " |")


def kernel_table(rows):
    kernels = [k for k in KERNELS
               if any(r["implementation"] == k for b in BUILDS for r in rows[b])]
    print("| build | job | input | " + " | ".join(f"{k} GB/s (÷ simdutf)" for k in kernels) + " |")
    print("|---|---|---|" + "---|" * len(kernels))
    for build in BUILDS:
        for job in ("validate", "count"):
            found = by_input(rows[build], job)
            # The kernels' rows, with simdutf's row of the same job beside them.
            for name, by in by_input(rows[build], f"{job} by kernel").items():
                for implementation, r in by.items():
                    found.setdefault(name, {})[implementation] = r
            for name, shown in KERNEL_INPUTS:
                cells = []
                for k in kernels:
                    speed, value = measure(found, name, k, ("simdutf",))
                    cells.append(f"{gigabytes(speed)} ({ratio(value)})")
                print(f"| {build} | {job} | {shown} | " + " | ".join(cells) + " |")


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    runs = {build: [read(path, build)] for build, path in zip(BUILDS, sys.argv[1:3])}
    for path in sys.argv[4:]:
        more = read(path, "release")
        build = more[0]["build"] if more else None
        if build not in runs:
            sys.exit(f"{path}: no rows of a build this chart draws ({', '.join(BUILDS)})")
        runs[build].append(more)
    rows = {build: least_medians(runs[build]) for build in BUILDS}
    draw(rows, sys.argv[3])
    print()
    table(rows)
    print()
    size_table(rows)
    print()
    kernel_table(rows)


if __name__ == "__main__":
    main()
