#!/usr/bin/env python3
"""Scan benchmark: our scan against the floor, du, gdu and ncdu on one generated tree, warm and
cold.

    bench/run [--entries 1000000] [--runs 5] [--seed 42] [--no-cold] [--threads-sweep]
              [--tools orvane,floor,du,gdu,ncdu] [--baseline BUILD_DIR]

Builds the benchmark binaries, makes the seeded tree once (kept under /var/tmp), checks that our
total equals the sum the scan must count (every folder's own blocks and every file's, a file with
several links once) and that the floor counts the same entries and its own sum, then times every
tool side by side: each run takes every tool once in turn, so a machine whose load drifts slows
them alike. Reports the median wall time over the runs, peak resident memory and bytes per entry,
and each tool's time over ours. Cold runs drop the page cache before every timed run (root only).

The floor (bench/floor_main.cc) is a bare parallel walk of getdents + fstatat that builds no
tree: what the machine allows. It runs at 2 threads, at as many as the cores this process may
use (so `taskset -c 0,1 bench/run` measures a 2-core machine) and at 64. --threads-sweep adds
the floor and our scan at 2, 4, 8, the cores, 16, 32 and 64 threads, and the floor with a pool
that starts at the cores and grows to 64 while threads wait for the disk. "orvane" is the pool
the application runs (one thread per processor, growing to 64 while threads wait for the disk). --baseline adds
the scan_bench of another build (another checkout's build-bench) as "orvane, baseline", timed in
the same runs, so an old and a new scan are measured side by side. Prints a Markdown table.
"""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

from bench_tree import BENCH, ROOT, build_and_make_tree, sh
CORES = len(os.sched_getaffinity(0))
SWEEP = sorted({2, 4, 8, CORES, 16, 32, 64})


def drop_caches():
    sh(["sync"])
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")


def run_tool(cmd):
    """Runs cmd under GNU time (a small parent, so the peak is the tool's own, not a copy of this
    script's): (wall seconds, peak RSS bytes, the JSON line the tool printed or None). The wall
    time is this script's clock around the run (GNU time's own has 10 ms steps, a twentieth of a
    warm scan)."""
    start = time.perf_counter()
    out = subprocess.run(["/usr/bin/time", "-f", "%M", *cmd], stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                         errors="replace")
    wall = time.perf_counter() - start
    if out.returncode != 0:
        raise SystemExit(f"{cmd[0]} failed: {out.stderr[-500:]}")
    rss_kb = out.stderr.strip().splitlines()[-1].split()[-1]
    line = out.stdout.strip()
    info = json.loads(line.splitlines()[0]) if line.startswith("{") else None
    return wall, int(rss_kb) * 1024, info


def expected_total(tree):
    """What the scan must count, found by a walk of its own: every folder's own blocks and every
    other entry's but symbolic links', a file with several hard links once (/var/tmp reports
    blocks, so a file without any takes no space); and the entries, each link apart. Also the
    floor's sum: every entry's blocks but folders', per link."""
    total = 0
    floor_total = 0
    count = 0
    seen = set()
    for dirpath, dirnames, filenames in os.walk(tree.encode()):
        count += len(dirnames)
        total += os.lstat(dirpath).st_blocks * 512
        for name in filenames:
            st = os.lstat(os.path.join(dirpath, name))
            if (st.st_mode & 0o170000) == 0o120000:
                continue
            count += 1
            floor_total += st.st_blocks * 512 if st.st_blocks > 0 else st.st_size
            if st.st_nlink > 1:
                if (st.st_dev, st.st_ino) in seen:
                    continue
                seen.add((st.st_dev, st.st_ino))
            total += st.st_blocks * 512
        # os.walk lists links to folders among dirnames; they are neither walked nor counted
        for d in list(dirnames):
            if os.path.islink(os.path.join(dirpath, d)):
                count -= 1
    return total, count, floor_total


def tool_set(base, sweep, baseline=None):
    """Every tool's command, in the order of the table: name -> (family, threads, command)."""
    ours = [os.path.join(BENCH, "scan_bench"), base]
    floor = [os.path.join(BENCH, "floor"), base]
    tools = {"orvane": ("orvane", None, ours)}
    if baseline:
        tools["orvane, baseline"] = ("orvane", None, [os.path.join(baseline, "scan_bench"), base])
    if sweep:
        for n in SWEEP:
            tools[f"orvane, {n} threads"] = ("orvane", n, [*ours, "--threads", str(n)])
    for n in SWEEP if sweep else sorted({2, CORES, 64}):
        tools[f"floor, {n} threads"] = ("floor", n, [*floor, "--threads", str(n)])
    if sweep:
        tools[f"floor, {CORES} growing to 64"] = (
            "floor", CORES, [*floor, "--threads", str(CORES), "--grow", "64"])
    tools["gdu"] = ("gdu", None, ["gdu", "-n", "-p", base])
    tools["du -s"] = ("du", None, ["du", "-s", base])
    tools["ncdu"] = ("ncdu", None, ["ncdu", "-0", "-o", "/dev/null", base])
    return tools


def web_memory(base, entries):
    """What orvane-brimlow-web (of build/, when built) holds for the tree: its resident memory
    once the scan and the keeping of it are over, less what it held before the scan, and its
    peak above that; both per entry. None when the program is not built."""
    program = os.path.join(ROOT, "build", "orvane-brimlow-web")
    if not os.path.exists(program):
        return None
    with tempfile.TemporaryDirectory() as data:
        env = dict(os.environ, XDG_DATA_HOME=data, XDG_CONFIG_HOME=data)
        web = subprocess.Popen([program, "--port", "0"], stdout=subprocess.PIPE, env=env, text=True)
        try:
            address = web.stdout.readline().strip()
            port = re.search(r":(\d+)/", address).group(1)
            token = address.rsplit("token=", 1)[1]

            def call(method, *call_args):
                req = urllib.request.Request(
                    f"http://127.0.0.1:{port}/call",
                    data=json.dumps({"name": f"main.App.{method}", "args": list(call_args)}).encode(),
                    headers={"Authorization": f"Bearer {token}",
                             "Content-Type": "application/json"})
                with urllib.request.urlopen(req) as r:
                    return json.load(r).get("result")

            def status(key):
                with open(f"/proc/{web.pid}/status") as f:
                    for line in f:
                        if line.startswith(key + ":"):
                            return int(line.split()[1]) * 1024
                return 0

            idle = status("VmRSS")
            call("ScanFolder", base)
            kept = os.path.join(data, "orvane-brimlow", "scans")
            # Scanned, and the scan kept (the file is renamed into place when complete).
            while not call("IsDriveScanned", base) or not (
                    os.path.isdir(kept) and any(n.endswith(".zst") for n in os.listdir(kept))):
                time.sleep(0.05)
            # The keeping thread frees its buffers after the rename: read the memory once it
            # has stood still for three looks in a row.
            seen = [status("VmRSS")]
            while len(seen) < 100 and not (len(seen) >= 3 and len(set(seen[-3:])) == 1):
                time.sleep(0.05)
                seen.append(status("VmRSS"))
            return (seen[-1] - idle) / entries, (status("VmHWM") - idle) / entries
        finally:
            web.terminate()
            web.wait()


def load_average():
    return " / ".join(f"{x:.1f}" for x in os.getloadavg())


def main():
    ap = argparse.ArgumentParser(allow_abbrev=False)
    ap.add_argument("--entries", type=int, default=1_000_000)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--seed", type=int, default=42)
    ap.add_argument("--no-cold", action="store_true")
    ap.add_argument("--threads-sweep", action="store_true")
    ap.add_argument("--tools", default="orvane,floor,du,gdu,ncdu")
    ap.add_argument("--baseline", help="another build-bench folder whose scan_bench to time too")
    args = ap.parse_args()

    base = build_and_make_tree(args.entries, args.seed)

    ours = [os.path.join(BENCH, "scan_bench"), base]
    info = json.loads(subprocess.run([*ours, "--listing"], stdout=subprocess.PIPE,
                                     check=True).stdout)
    floor = run_tool([os.path.join(BENCH, "floor"), base, "--threads", str(CORES)])[2]
    want_total, want_count, want_floor = expected_total(base)
    entries = info["entries"]
    checks = [
        ("total equals the folders' and files' blocks, each file once",
         info["totalSize"] == want_total,
         f'{info["totalSize"]} vs {want_total}'),
        ("entries counted", entries == want_count, f"{entries} vs {want_count}"),
        ("the floor counts the same entries, and its files' blocks per link",
         (floor["entries"], floor["totalSize"]) == (entries, want_floor),
         f'{floor["entries"]} entries, {floor["totalSize"]} bytes'),
        ("listing of the largest folder under 15 ms", info["listingMedianMs"] < 15,
         f'{info["listingMedianMs"]} ms for {info["largestFolderEntries"]} entries'),
    ]

    wanted = args.tools.split(",")
    tools = {k: v for k, v in tool_set(base, args.threads_sweep, args.baseline).items() if v[0] in wanted}
    if "orvane" not in tools:
        raise SystemExit("--tools must include orvane: every figure is compared with ours")
    cold = not args.no_cold and os.geteuid() == 0
    modes = ["warm"] + (["cold"] if cold else [])
    load_before = load_average()
    results = {}  # (mode, name) -> (median wall, peak RSS, threads the tool ended with)
    for mode in modes:
        walls = {name: [] for name in tools}
        peaks = {name: 0 for name in tools}
        threads = {name: tools[name][1] for name in tools}
        if mode == "warm":
            for name, (_, _, cmd) in tools.items():
                run_tool(cmd)  # fills the cache
        for r in range(args.runs):
            for name, (_, _, cmd) in tools.items():
                if mode == "cold":
                    drop_caches()
                wall, rss, out = run_tool(cmd)
                walls[name].append(wall)
                peaks[name] = max(peaks[name], rss)
                if out and "threadsAtEnd" in out and out["threadsAtEnd"] != out["threads"]:
                    threads[name] = f'{out["threads"]} → {out["threadsAtEnd"]}'
                elif out and "threads" in out:
                    threads[name] = out["threads"]
            print(f"{mode} run {r + 1}/{args.runs} done, load {load_average()}", file=sys.stderr)
        for name in tools:
            results[(mode, name)] = (statistics.median(walls[name]), peaks[name], threads[name])
    load_after = load_average()

    print(f"\nTree: {entries:,} entries ({base}); {args.runs} runs each, side by side, medians; "
          f"{CORES} cores; load average (1/5/15 min) {load_before} before, {load_after} after.\n")
    head = "| tool | threads | warm (s) | × ours |"
    rule = "|---|---|---|---|"
    if cold:
        head += " cold (s) | × ours |"
        rule += "---|---|"
    print(head + " peak RSS (MiB) | bytes/entry |")
    print(rule + "---|---|")
    for name in tools:
        row = f"| {'**' + name + '**' if name == 'orvane' else name} |"
        t = results[("warm", name)][2]
        row += f" {t if t is not None else ''} |"
        for mode in modes:
            wall = results[(mode, name)][0]
            row += f" {wall:.3f} | {wall / results[(mode, 'orvane')][0]:.2f} |"
        rss = results[("warm", name)][1]
        print(row + f" {rss / 2**20:.1f} | {rss / entries:.0f} |")
    print()
    for label, ok, detail in checks:
        print(f"- [{'x' if ok else ' '}] {label}: {detail}")

    def wall(mode, name):
        return results[(mode, name)][0] if (mode, name) in results else None

    targets = []
    w = wall("warm", "orvane")
    floor_cores = wall("warm", f"floor, {CORES} threads")
    if floor_cores:
        targets.append((f"warm: at most 1.10x the floor at {CORES} threads",
                        w / floor_cores <= 1.10, f"{w / floor_cores:.2f}x"))
    if cold:
        c = wall("cold", "orvane")
        floors = {n: x for (m, n), (x, _, _) in results.items() if m == "cold" and
                  tools[n][0] == "floor"}
        if floors:
            best = min(floors, key=floors.get)
            targets.append(("cold: at most 1.15x the best floor", c / floors[best] <= 1.15,
                            f"{c / floors[best]:.2f}x {best}"))
    for peer, warm_x, cold_x in (("gdu", 2, 1.5), ("du -s", 2.2, 1.7)):
        for mode, x in (("warm", warm_x), ("cold", cold_x)):
            if wall(mode, peer):
                ratio = wall(mode, peer) / wall(mode, "orvane")
                targets.append((f"{mode}: {x}x faster than {peer}", ratio >= x, f"{ratio:.2f}x"))
    per_entry = results[("warm", "orvane")][1] / entries
    targets.append(("scan_bench: peak RSS at most 48 bytes per entry", per_entry <= 48,
                    f"{per_entry:.1f}"))
    web = web_memory(base, entries)
    if web:
        held, peak = web
        targets.append(("orvane-brimlow-web: at most 48 bytes per entry held for the tree",
                        held <= 48, f"{held:.1f} held after the scan, {peak:.1f} at its peak, "
                        "above its resident memory before the scan"))
    for label, ok, detail in targets:
        print(f"- [{'x' if ok else ' '}] {label}: {detail}")
    print(f"\nCommand: bench/run {' '.join(sys.argv[1:])}")


if __name__ == "__main__":
    main()
