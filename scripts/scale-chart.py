#!/usr/bin/python3
"""Draws the figures of bench_scale as a chart.

    scripts/scale-chart.py FIGURES.tsv CHART.png

FIGURES.tsv is what `bench_scale LARGE XLARGE FIGURES.tsv` writes (scripts/bench.sh writes
build/bench/scale.tsv). Needs Debian's python3-matplotlib; nothing else of the project does.
"""
import csv
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


def main(source, target):
    with open(source, newline="") as f:
        rows = list(csv.DictReader(f, delimiter="\t"))
    if not rows:
        sys.exit("scale-chart: no figures in " + source)
    fig, (left, right) = plt.subplots(1, 2, figsize=(11, 4.2))
    for size, marker, below in (("large", "o", False), ("xlarge", "s", True)):
        part = [r for r in rows if r["size"] == size]
        if not part:
            continue
        lines = [int(r["lines"]) / 1e6 for r in part]
        run = [float(r["run_s"]) for r in part]
        floor = [float(r["floor_s"]) for r in part]
        per_line = [1e6 * float(r["run_s"]) / int(r["lines"]) for r in part]
        left.plot(lines, run, marker=marker, label=f"run, {size} sample")
        left.plot(lines, floor, marker=marker, linestyle="--", label=f"floor, {size} sample")
        right.plot(lines, per_line, marker=marker, label=f"{size} sample")
        for r, x, y in zip(part, lines, run):
            left.annotate(f"{r['days']} d", (x, y), textcoords="offset points", xytext=(6, -12 if below else 4),
                          fontsize=8)
        for r, x, y in zip(part, lines, per_line):
            right.annotate(f"{r['days']} d, {float(r['peak_mb']):.0f} MB", (x, y), textcoords="offset points",
                           xytext=(4, -12 if below else 4), fontsize=8)
    left.set_xlabel("store lines in the range (millions)")
    left.set_ylabel("seconds")
    left.set_title("supermarket run, minor level, and its floor")
    left.legend(fontsize=8)
    left.grid(alpha=0.3)
    right.set_xlabel("store lines in the range (millions)")
    right.set_ylabel("microseconds per line")
    right.set_title("run time per line (labels: days, peak memory)")
    right.set_ylim(bottom=0)
    right.legend(fontsize=8)
    right.grid(alpha=0.3)
    fig.tight_layout()
    fig.savefig(target, dpi=110)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: scale-chart.py FIGURES.tsv CHART.png")
    main(sys.argv[1], sys.argv[2])
