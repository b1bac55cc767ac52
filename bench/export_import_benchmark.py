#!/usr/bin/env python3
"""Export and import benchmark: on the generated tree, a scan alone, a scan followed by an export
(the export timed apart), and an import of that export; ncdu's import of our file for reference.

    bench/run-export-import [--entries 1000000] [--runs 5] [--seed 42] [--copies N]

Uses the tree bench/run makes (kept under /var/tmp). Prints a Markdown table of median wall time
and peak resident memory, and checks the two budgets: import in at most 2 s, and in no more
memory than a scan of the same tree.

--copies N imports, instead of the tree's own export, one whose top folder holds N copies of the
tree's top folder side by side (written from the export, so the disk never holds N trees): with
the 1,000,000-entry tree and --copies 10, an export of about 10,000,000 entries.
"""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys

from bench_tree import BENCH, build_and_make_tree, sh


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


def widen_export(src, dst, copies):
    """Writes to dst an export whose top folder holds `copies` folders copy0, copy1, ..., each
    with the fields and children of src's top folder. Each copy's files get inodes of their own,
    so a file with several links is one file per copy, as in `copies` trees on one disk, and the
    totals are the tree's times `copies`."""
    with open(src, "rb") as f:
        data = f.read()
    # [1,1,{metadata},\n[{top folder},\n child,\n child...]]\n: the metadata and the top folder
    # are objects without nested braces, and our top folder's name holds no brace.
    top = data.index(b"\n[{", data.index(b"{")) + 1
    top_end = data.index(b"}", top) + 1
    assert data.endswith(b"]]\n"), "an export ends with its top folder and the document"
    children = data[top_end:-3]
    # each copy is the top folder again under another name: its own blocks and date too
    own = data[data.index(b'"', top + len(b'[{"name":"')):top_end]
    with open(dst, "wb") as out:
        out.write(data[:top])
        out.write(b'[{"name":"/var/tmp/orvane-bench/copies"}')
        for i in range(copies):
            out.write(b',\n[{"name":"copy%d' % i + own)
            out.write(re.sub(rb'"ino":(\d+)',
                             lambda m, i=i: b'"ino":%d' % (int(m[1]) + (i << 40)), children))
            out.write(b"]")
        out.write(b"]]\n")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--entries", type=int, default=1_000_000)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--seed", type=int, default=42)
    ap.add_argument("--copies", type=int, default=1)
    args = ap.parse_args()

    base = build_and_make_tree(args.entries, args.seed)
    export = base + ".json"
    bench = os.path.join(BENCH, "export_bench")
    scan = os.path.join(BENCH, "scan_bench")

    wide = export
    if args.copies > 1:
        run_json([bench, "export", base, export])
        wide = f"{base}.x{args.copies}.json"
        widen_export(export, wide, args.copies)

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
        i, c = run_json([bench, "import", wide])
        rows["import"].append(i["importMs"] / 1000)
        cpu["import"].append(c)
        rss["import"] = max(rss["import"], i["peakRssBytes"])
        # both count the top folder; each copy is a folder holding what the top folder held
        want = (e["totalSize"] * args.copies,
                e["entries"] if args.copies == 1 else 1 + e["entries"] * args.copies)
        if (i["totalSize"], i["entries"]) != want:
            raise SystemExit(f"import differs from the scan: {i} vs {e}")
    peers = {}
    if shutil.which("ncdu"):
        walls, peaks, cpus = [], [], []
        for _ in range(args.runs):
            w, r, c = timed(["ncdu", "-f", wide, "-o", "/dev/null"])
            walls.append(w)
            peaks.append(r)
            cpus.append(c)
        peers["ncdu -f (import + re-export)"] = (statistics.median(walls), max(peaks),
                                                statistics.median(cpus))

    size = os.path.getsize(wide)
    print(f"\nTree: {e['entries']:,} entries ({base}); imported file {wide}: "
          f"{i['entries']:,} entries, {size / 2**20:.1f} MiB; "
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
    # 2 s for the tree; 5 s for ten million entries
    budget = 2 if args.copies == 1 else 5 * i["entries"] / 10_000_000
    print(f"- [{'x' if imp <= budget else ' '}] import of {i['entries']:,} entries in at "
          f"most {budget:.1f} s: {imp:.2f} s")
    per_entry = rss["import"] / i["entries"]
    print(f"- [{'x' if per_entry <= 48 else ' '}] import peak RSS at most 48 bytes per entry: "
          f"{per_entry:.1f}")
    if args.copies == 1:
        print(f"- [{'x' if rss['import'] <= rss['scan'] else ' '}] import peak RSS at most the "
              f"scan's: {rss['import'] / 2**20:.1f} vs {rss['scan'] / 2**20:.1f} MiB")


if __name__ == "__main__":
    main()
