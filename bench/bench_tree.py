"""What the benchmark scripts share: the build of the bench programs and the seeded tree."""
import os
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BENCH = os.path.join(ROOT, "build-bench")


def sh(cmd, **kw):
    return subprocess.run(cmd, check=True, **kw)


def build_and_make_tree(entries, seed):
    """Builds the bench programs and makes the seeded tree once (kept under /var/tmp between
    runs); answers its path."""
    sh([os.path.join(ROOT, "scripts", "build"), "bench"], stdout=subprocess.DEVNULL)
    base = f"/var/tmp/orvane-bench/tree-{entries}-{seed}"
    if not os.path.exists(base + ".done"):
        shutil.rmtree(base, ignore_errors=True)
        os.makedirs(os.path.dirname(base), exist_ok=True)
        t = time.time()
        sh([os.path.join(BENCH, "gen_tree"), base, str(entries), str(seed)])
        open(base + ".done", "w").close()
        print(f"generated in {time.time() - t:.1f} s", file=sys.stderr)
    return base
