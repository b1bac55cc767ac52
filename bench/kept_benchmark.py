#!/usr/bin/env python3
"""Kept-scan benchmark: on the generated tree, keeping a finished scan (export + zstd + sync +
rename, timed apart from the scan) and opening the kept file until the top listing is ready.

    bench/run-kept [--entries 1000000] [--runs 5] [--seed 42]

Uses the tree bench/run makes (kept under /var/tmp) and a scratch folder beside it for the
kept files. Prints a Markdown table of medians and checks the budgets: keeping in at most 2 s
and 15 MB on disk, opening in at most 1.5 s.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess

from bench_tree import BENCH, build_and_make_tree


def run_json(cmd):
    out = subprocess.run(cmd, stdout=subprocess.PIPE, check=True, text=True)
    return json.loads(out.stdout)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--entries", type=int, default=1_000_000)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--seed", type=int, default=42)
    args = ap.parse_args()

    base = build_and_make_tree(args.entries, args.seed)
    bench = os.path.join(BENCH, "kept_bench")
    folder = f"{base}.kept/scans"
    shutil.rmtree(os.path.dirname(folder), ignore_errors=True)
    keeps, cpus, opens, loads, sizes = [], [], [], [], []
    for _ in range(args.runs):
        k = run_json([bench, "keep", base, folder])
        keeps.append(k["keepMs"] / 1000)
        cpus.append(k["keepThreadCpuMs"] / 1000)
        sizes.append(k["fileBytes"])
        o = run_json([bench, "open", folder, k["id"]])
        opens.append(o["openMs"] / 1000)
        loads.append(o["loadMs"] / 1000)
        if o["entries"] != k["entries"]:
            raise SystemExit(f"the kept tree differs: {o} vs {k}")
    shutil.rmtree(os.path.dirname(folder), ignore_errors=True)

    keep, size, opened = statistics.median(keeps), max(sizes), statistics.median(opens)
    print(f"\nTree: {k['entries']:,} entries ({base}); {args.runs} runs each, medians; "
          f"{os.cpu_count()} cores, warm cache.\n")
    print("| phase | wall (s) |")
    print("|---|---|")
    print(f"| keep (export, zstd, fsync, rename) | {keep:.2f} (CPU of its thread "
          f"{statistics.median(cpus):.2f}) |")
    print(f"| open: read and decompress into a tree | {statistics.median(loads):.2f} |")
    print(f"| open until the top listing is ready | {opened:.2f} |")
    print(f"\nKept file: {size / 1e6:.1f} MB.\n")
    print(f"Load average while measuring: {os.getloadavg()[0]:.1f}\n")
    print(f"- [{'x' if keep <= 2 else ' '}] keeping in at most 2 s: {keep:.2f} s")
    print(f"- [{'x' if size <= 15e6 else ' '}] kept file at most 15 MB: {size / 1e6:.1f} MB")
    print(f"- [{'x' if opened <= 1.5 else ' '}] opening in at most 1.5 s: {opened:.2f} s")


if __name__ == "__main__":
    main()
