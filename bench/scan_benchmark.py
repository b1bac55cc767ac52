#!/usr/bin/env python3
"""Scan benchmark: our scan against du, gdu and ncdu on one generated tree, warm and cold.

    bench/run [--entries 1000000] [--runs 5] [--seed 42] [--no-cold] [--threads-sweep]

Builds the benchmark binaries, makes the seeded tree once (kept under /var/tmp), checks that our
total equals the sum the scan must count (512-byte blocks per hard link, the length when a file
has no blocks), then times every tool: median wall time over the runs, peak resident memory and
bytes per entry, and our ratios to each peer. Cold runs drop the page cache before every timed
run (root only). Prints a Markdown table.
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


def drop_caches():
    sh(["sync"])
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")


def timed(cmd):
    """Runs cmd under GNU time: (wall seconds, peak RSS bytes, stdout)."""
    out = subprocess.run(["/usr/bin/time", "-f", "%e %M", *cmd], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True, errors="replace")
    if out.returncode != 0:
        raise SystemExit(f"{cmd[0]} failed: {out.stderr[-500:]}")
    wall, rss_kb = out.stderr.strip().splitlines()[-1].split()
    return float(wall), int(rss_kb) * 1024, out.stdout


def expected_total(tree):
    """Sum over every entry that is not a folder or a symbolic link, once per hard link."""
    total = 0
    count = 0
    for dirpath, dirnames, filenames in os.walk(tree.encode()):
        count += len(dirnames)
        for name in filenames:
            st = os.lstat(os.path.join(dirpath, name))
            if (st.st_mode & 0o170000) == 0o120000:
                continue
            count += 1
            total += st.st_blocks * 512 if st.st_blocks > 0 else st.st_size
        # os.walk lists links to folders among dirnames; they are neither walked nor counted
        for d in list(dirnames):
            if os.path.islink(os.path.join(dirpath, d)):
                count -= 1
    return total, count


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--entries", type=int, default=1_000_000)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--seed", type=int, default=42)
    ap.add_argument("--no-cold", action="store_true")
    ap.add_argument("--threads-sweep", action="store_true")
    ap.add_argument("--tools", default="orvane,du,gdu,ncdu")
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

    ours = [os.path.join(BENCH, "scan_bench"), base]
    info = json.loads(subprocess.run([*ours, "--listing"], stdout=subprocess.PIPE,
                                     check=True).stdout)
    want_total, want_count = expected_total(base)
    entries = info["entries"]
    checks = [
        ("total equals the sum of disk usage per hard link", info["totalSize"] == want_total,
         f'{info["totalSize"]} vs {want_total}'),
        ("entries counted", entries == want_count, f"{entries} vs {want_count}"),
        ("listing of the largest folder under 15 ms", info["listingMedianMs"] < 15,
         f'{info["listingMedianMs"]} ms for {info["largestFolderEntries"]} entries'),
    ]

    tools = {
        "orvane": ours,
        "du": ["du", "-s", base],
        "gdu": ["gdu", "-n", "-p", base],
        "ncdu": ["ncdu", "-0", "-o", "/dev/null", base],
    }
    if args.threads_sweep:
        for n in (2, 4, 8):
            tools[f"orvane-{n}t"] = [*ours, "--threads", str(n)]
    selected = [t for t in tools if t.split("-")[0] in args.tools.split(",")]

    modes = ["warm"] + ([] if args.no_cold or os.geteuid() != 0 else ["cold"])
    results = {}
    for mode in modes:
        for name in selected:
            cmd = tools[name]
            if mode == "warm":
                timed(cmd)  # fills the cache
            walls, rss = [], []
            for _ in range(args.runs):
                if mode == "cold":
                    drop_caches()
                w, r, _ = timed(cmd)
                walls.append(w)
                rss.append(r)
            results[(mode, name)] = (statistics.median(walls), max(rss))
            print(f"{mode} {name}: {statistics.median(walls):.2f} s, {max(rss) / 2**20:.1f} MiB",
                  file=sys.stderr)

    print(f"\nTree: {entries:,} entries ({base}), {args.runs} runs each, medians; "
          f"{os.cpu_count()} cores.\n")
    print("| mode | tool | wall (s) | peak RSS (MiB) | bytes/entry | ours faster by |")
    print("|---|---|---|---|---|---|")
    for mode in modes:
        mine = results[(mode, "orvane")][0]
        for name in selected:
            wall, rss = results[(mode, name)]
            ratio = "" if name == "orvane" else f"{wall / mine:.2f}x"
            print(f"| {mode} | {name} | {wall:.2f} | {rss / 2**20:.1f} | {rss / entries:.0f} | "
                  f"{ratio} |")
    print()
    for label, ok, detail in checks:
        print(f"- [{'x' if ok else ' '}] {label}: {detail}")
    targets = []
    if "du" in selected and "gdu" in selected:
        w = results[("warm", "orvane")][0]
        targets += [("warm: 3x faster than gdu", results[("warm", "gdu")][0] / w >= 3),
                    ("warm: 2.2x faster than du", results[("warm", "du")][0] / w >= 2.2)]
        if "cold" in modes:
            c = results[("cold", "orvane")][0]
            targets += [("cold: 1.7x faster than du", results[("cold", "du")][0] / c >= 1.7),
                        ("cold: 2x faster than gdu", results[("cold", "gdu")][0] / c >= 2)]
    targets.append(("peak RSS at most 64 bytes per entry",
                    results[("warm", "orvane")][1] / entries <= 64))
    for label, ok in targets:
        print(f"- [{'x' if ok else ' '}] {label}")


if __name__ == "__main__":
    main()
