#!/usr/bin/env python3
"""Export and import benchmark: on the generated tree, a scan alone, a scan followed by an export
(the export timed apart), and an import of that export; ncdu's import of our file for reference.

    bench/run-export-import [--entries 1000000] [--runs 5] [--seed 42]

Uses the tree bench/run makes (kept under /var/tmp). Prints a Markdown table of median wall time
and peak resident memory, and checks the two budgets: import in at most 2 s, and in no more
memory than a scan of the same tree.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BENCH = os.path.join(ROOT, "build-bench")


def sh(cmd, **kw):
    return subprocess.run(cmd, check=True, **kw)


def run_json(cmd):
    """Runs cmd under GNU time: (its JSON line, CPU seconds of the whole process)."""
    out = subprocess.run(["/usr/bin/time", "-f", "%U %S", *cmd], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, check=True, text=True)
    user, system = out.stderr.strip().splitlines()[-1].split()
    return json.loads(out.stdout), float(user) + float(system)


def timed(cmd):
    """Runs cmd under GNU time: (wall seconds, peak RSS bytes, CPU seconds)."""
    out = subprocess.run(["/usr/bin/time", "-f", "%e %M %U %S", *cmd], stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True, errors="replace")
    if out.returncode != 0:
        raise SystemExit(f"{cmd[0]} failed: {out.stderr[-500:]}")
    wall, rss_kb, user, system = out.stderr.strip().splitlines()[-1].split()
    return float(wall), int(rss_kb) * 1024, float(user) + float(system)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--entries", type=int, default=1_000_000)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--seed", type=int, default=42)
    args = ap.parse_args()

    sh([os.path.join(ROOT, "scripts", "build"), "bench"], stdout=subprocess.DEVNULL)
    base = f"/var/tmp/orvane-bench/tree-{args.entries}-{args.seed}"
    if not os.path.exists(base + ".done"):
        shutil.rmtree(base, ignore_errors=True)
        os.makedirs(os.path.dirname(base), exist_ok=True)
        t = time.time()
        sh([os.path.join(BENCH, "gen_tree"), base, str(args.entries), str(args.seed)])
        open(base + ".done", "w").close()
        print(f"generated in {time.time() - t:.1f} s", file=sys.stderr)
    export = base + ".json"
    bench = os.path.join(BENCH, "export_bench")
    scan = os.path.join(BENCH, "scan_bench")

    run_json([scan, base])  # fills the cache
    rows = {"scan": [], "export": [], "import": []}
    cpu = {"scan": [], "export": [], "import": []}
    rss = {"scan": 0, "export": 0, "import": 0}
    for _ in range(args.runs):
        s, c = run_json([scan, base])
        rows["scan"].append(s["ms"] / 1000)
        cpu["scan"].append(c)
        rss["scan"] = max(rss["scan"], s["peakRssBytes"])
        e, _ = run_json([bench, "export", base, export])
        rows["export"].append(e["exportMs"] / 1000)
        rss["export"] = max(rss["export"], e["peakRssBytes"])
        i, c = run_json([bench, "import", export])
        rows["import"].append(i["importMs"] / 1000)
        cpu["import"].append(c)
        rss["import"] = max(rss["import"], i["peakRssBytes"])
        if i["totalSize"] != e["totalSize"] or i["entries"] != e["entries"]:
            raise SystemExit(f"import differs from the scan: {i} vs {e}")
    peers = {}
    if shutil.which("ncdu"):
        walls, peaks, cpus = [], [], []
        for _ in range(args.runs):
            w, r, c = timed(["ncdu", "-f", export, "-o", "/dev/null"])
            walls.append(w)
            peaks.append(r)
            cpus.append(c)
        peers["ncdu -f (import + re-export)"] = (statistics.median(walls), max(peaks),
                                                statistics.median(cpus))

    size = os.path.getsize(export)
    print(f"\nTree: {e['entries']:,} entries ({base}); export file {size / 2**20:.1f} MiB; "
          f"{args.runs} runs each, medians; {os.cpu_count()} cores, warm cache.\n")
    print("| phase | wall (s) | CPU of the process (s) | peak RSS of the process (MiB) |")
    print("|---|---|---|---|")
    labels = {"scan": "scan (scan_bench)", "export": "export after the scan (export only)",
              "import": "import"}
    for k in ("scan", "export", "import"):
        c = f"{statistics.median(cpu[k]):.2f}" if cpu[k] else "(with the scan)"
        print(f"| {labels[k]} | {statistics.median(rows[k]):.2f} | {c} | "
              f"{rss[k] / 2**20:.1f} |")
    for name, (w, r, c) in peers.items():
        print(f"| {name} | {w:.2f} | {c:.2f} | {r / 2**20:.1f} |")
    print()
    print(f"Load average while measuring: {os.getloadavg()[0]:.1f}\n")
    imp = statistics.median(rows["import"])
    print(f"- [{'x' if imp <= 2 else ' '}] import of {e['entries']:,} entries in at most 2 s: "
          f"{imp:.2f} s")
    print(f"- [{'x' if rss['import'] <= rss['scan'] else ' '}] import peak RSS at most the "
          f"scan's: {rss['import'] / 2**20:.1f} vs {rss['scan'] / 2**20:.1f} MiB")


if __name__ == "__main__":
    main()
