#!/usr/bin/python3
# SPDX-License-Identifier: MIT OR Apache-2.0
"""Draws the benchmark's medians, as written by `make bench` and
`make bench-sanitized`, into one SVG: for each job, the GB/s of every
implementation on every input, release and sanitized side by side, and at
the bottom the throughput of validation and counting over text sizes. Also
prints the README's speed table from the same medians.

    bench/plot.py RELEASE.csv SANITIZED.csv OUT.svg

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
}


def whose(implementation):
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


def in_order(values):
    return list(dict.fromkeys(values))


def size_label(n):
    for unit, size in (("MiB", 1 << 20), ("KiB", 1 << 10)):
        if n >= size:
            return f"{n // size} {unit}"
    return f"{n} B"


def draw(rows, out):
    kernels = {b: in_order(r["kernel"] for r in rows[b]) for b in BUILDS}
    plain = {b: [r for r in rows[b] if r["job"] not in SCALING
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
            ax.set_title(f"{job}: {build} ({'/'.join(kernels[build])})", fontsize=8, loc="left")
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
                    colour = STYLES[whose(implementation)]["color"]
                    if job == "count scaling":
                        colour = STYLES["bytewise"]["color"]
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
        ax.set_title(f"by text size: {build} ({'/'.join(kernels[build])})", fontsize=8, loc="left")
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
             "on the texts with faults they are not drawn.", fontsize=6, color="#555555")
    fig.savefig(out, metadata={"Date": None})
    print(f"drawn into {out}")


# The README's table: (job, input as in the CSV, as shown).
TABLE = [
    ("validate", "lipsum/Latin-Lipsum", "ASCII (lipsum Latin)"),
    ("validate", "wikipedia-mars/english", "99% ASCII (Mars, en)"),
    ("validate", "lipsum/Arabic-Lipsum", "Arabic (lipsum)"),
    ("validate", "lipsum/Chinese-Lipsum", "Chinese (lipsum)"),
    ("validate", "lipsum/Emoji-Lipsum", "Emoji (lipsum)"),
    ("validate", "short strings (10,000 of 8-64 bytes)", "10,000 short strings"),
    ("count", "lipsum/Chinese-Lipsum", "Chinese (lipsum)"),
    ("count", "wikipedia-mars/english", "99% ASCII (Mars, en)"),
    ("nth (last)", "lipsum/Emoji-Lipsum", "Emoji (lipsum)"),
    ("lossy", "lipsum/Chinese-Lipsum", "Chinese (lipsum)"),
    ("lossy", "wikipedia-mars/english", "99% ASCII (Mars, en)"),
    ("lossy", "lipsum/Latin, 1% 0xFF", "Latin, 1% 0xFF"),
    ("lossy", "lipsum/Chinese, 1% 0xFF", "Chinese, 1% 0xFF"),
    ("walk+decode", "lipsum/Chinese-Lipsum", "Chinese (lipsum)"),
]


def table(rows):
    def cells(build, job, name, peers):
        found = {whose(r["implementation"]): r for r in rows[build]
                 if r["job"] == job and r["input"] == name}
        ours = found.get("ours")
        if ours is None:
            return ["—"] * (len(peers) + 1)
        out = [f"{ours['gb_per_s']:.1f}" if ours["gb_per_s"] >= 10 else f"{ours['gb_per_s']:.2f}"]
        for peer in peers:
            theirs = next((found[p] for p in peer if p in found), None)
            out.append(f"{ours['median_ns'] / theirs['median_ns']:.3f}" if theirs else "—")
        return out

    print("| job | input | release GB/s | ÷ strlen | ÷ bytewise | ÷ glib (utf8proc) "
          "| ASan GB/s | ÷ bytewise | ÷ glib (utf8proc) |")
    print("|---|---|---|---|---|---|---|---|---|")
    for job, name, shown in TABLE:
        release = cells("release", job, name, [("strlen",), ("bytewise",), ("glib", "utf8proc")])
        sanitized = cells("sanitized", job, name, [("bytewise",), ("glib", "utf8proc")])
        print(f"| {job} | {shown} | " + " | ".join(release + sanitized) + " |")


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    rows = {build: read(path, build) for build, path in zip(BUILDS, sys.argv[1:3])}
    draw(rows, sys.argv[3])
    print()
    table(rows)


if __name__ == "__main__":
    main()
