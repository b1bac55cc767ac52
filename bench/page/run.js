#!/usr/bin/env node
// The page at scale: times opening folders of 2,000, 30,000 and 100,000 entries, a sort, a
// selection and going back, in headless Chromium and in WebKitGTK 4.1, against one or more
// builds of orvane-brimlow-web side by side, and prints one table per engine.
//
//   node bench/page/run.js [--engines chromium,webkit] [--repeat 3] [--cap 20000] [--compared] \
//     [--profile DIR] [LABEL=]PROGRAM ...
//
// --profile DIR records a Chromium CPU profile of each timed step (DIR/LABEL-STEP.cpuprofile,
// for the DevTools Performance panel) and prints the functions with the most self time.
// --trace DIR records a Chromium trace of each timed step instead (DIR/LABEL-STEP.json, for the
// Performance panel too) and prints the main thread's time by kind of work (script, style,
// layout, paint...), which a CPU profile lumps together as "(program)".
//
// --compared scans the volume a second time before the rounds, so that a program which keeps
// scans compares the tree with the first one and the table shows its Change column throughout.
//
// PROGRAM is an orvane-brimlow-web binary (default: build/orvane-brimlow-web). The volume is an
// ext4 image mounted in a private mount namespace (as the browser tests do), so it needs root.
// A step that does not finish within the cap prints "> cap" and ends that build's run in
// that engine.

import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import { fileURLToPath } from "node:url";
import { openBrowser } from "../../e2e/lib/browser.js";
import { webkitDriver } from "./webkit-process.js";

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, "../..");
const SIZES = [2000, 30000, 100000];
const BUDGETS = {
  "open 2,000": 50,
  "open 30,000": 300,
  "open 100,000": 1000,
  "sort 30,000 by name": 150,
  "select a row (30,000)": 16,
  "back from 30,000": 100,
};
// While the volume is scanned again with a 30,000-entry folder on screen, each tick's work on
// the main thread fits in one frame. The gaps between frames are shown beside it: a scan that
// keeps every processor busy stretches them whatever the page does.
const LIVE_BUDGET = 16;

function parseArgs(argv) {
  const opts = { engines: ["chromium", "webkit"], repeat: 3, cap: 20000, programs: [] };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === "--engines") opts.engines = argv[++i].split(",");
    else if (a === "--repeat") opts.repeat = Number(argv[++i]);
    else if (a === "--cap") opts.cap = Number(argv[++i]);
    else if (a === "--compared") opts.compared = true;
    else if (a === "--profile") opts.profile = path.resolve(argv[++i]);
    else if (a === "--trace") opts.trace = path.resolve(argv[++i]);
    else {
      const eq = a.indexOf("=");
      const [label, program] = eq > 0 ? [a.slice(0, eq), a.slice(eq + 1)] : [a, a];
      opts.programs.push({ label, program: path.resolve(program) });
    }
  }
  if (opts.programs.length === 0) {
    opts.programs.push({ label: "build", program: path.join(repo, "build/orvane-brimlow-web") });
  }
  return opts;
}

/**
 * An ext4 image with /big-2000, /big-30000 and /big-100000, each of that many empty files.
 * The files are created on the mounted image (in a private mount namespace) rather than staged
 * and copied in with `mkfs.ext4 -d`, which takes minutes over 132,000 files.
 */
function buildImage(work) {
  const image = path.join(work, "bench.img");
  execFileSync("mkfs.ext4", ["-q", "-F", "-N", "160000", "-b", "4096", "-E", "lazy_itable_init=0", image, "256M"], {
    stdio: ["ignore", "ignore", "inherit"],
  });
  const mnt = path.join(work, "mnt");
  fs.mkdirSync(mnt);
  const fill = [
    "import os, sys",
    "root = sys.argv[1]",
    "for n in map(int, sys.argv[2:]):",
    "    d = os.path.join(root, f'big-{n}')",
    "    os.mkdir(d)",
    "    for i in range(n):",
    "        os.close(os.open(os.path.join(d, f'f-{i:06d}.dat'), os.O_CREAT | os.O_WRONLY, 0o644))",
  ].join("\n");
  const sh = `set -e; mount -o loop "$1" "$2"; trap 'umount "$MNT"' EXIT; shift 2; python3 -c "$FILL" "$MNT" "$@"`;
  execFileSync(
    "unshare",
    ["-m", "--propagation", "private", "--", "bash", "-c", sh, "fill", image, mnt, ...SIZES.map(String)],
    { stdio: ["ignore", "inherit", "inherit"], env: { ...process.env, FILL: fill, MNT: mnt } },
  );
  return image;
}

/** Starts PROGRAM in a private mount namespace with the image at /mnt/fixture. */
async function startProgram(image, program) {
  // The scans a program keeps go to a folder of this run's own, removed when it stops.
  const data = fs.mkdtempSync(path.join(os.tmpdir(), "orvane-page-bench-data-"));
  const child = spawn(
    "unshare",
    ["-m", "--propagation", "private", "--", "bash", path.join(repo, "e2e/lib/in-namespace.sh"), image, program],
    {
      stdio: ["pipe", "pipe", "inherit"],
      detached: true,
      env: { ...process.env, LANG: "C.UTF-8", XDG_DATA_HOME: data },
    },
  );
  const address = await new Promise((resolve, reject) => {
    readline.createInterface({ input: child.stdout }).once("line", resolve);
    child.once("exit", (code) => reject(new Error(`${program} ended (${code}) before it was ready`)));
  });
  return {
    address,
    async stop() {
      child.stdin.end();
      await new Promise((resolve) => {
        if (child.exitCode !== null) return resolve();
        const t = setTimeout(() => {
          try {
            process.kill(-child.pid, "SIGKILL");
          } catch {}
        }, 10000);
        child.once("exit", () => {
          clearTimeout(t);
          resolve();
        });
      });
      fs.rmSync(data, { recursive: true, force: true });
    },
  };
}

const probe = ["frames.js", "probe.js"].map((f) => fs.readFileSync(path.join(here, f), "utf8")).join("\n");
const script = (step, arg) => `${probe}\nreturn await steps[${JSON.stringify(step)}](${JSON.stringify(arg)});`;

class Capped extends Error {}

/** Runs steps in headless Chromium. */
/** The functions with the most self time in a CPU profile, as lines of text. */
function topSelf(profile, count = 12) {
  const self = new Map();
  const dt = profile.timeDeltas;
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  profile.samples.forEach((id, i) => {
    const f = byId.get(id).callFrame;
    const where = `${f.functionName || "(anonymous)"} ${path.basename(f.url)}:${f.lineNumber + 1}`;
    self.set(where, (self.get(where) ?? 0) + (dt[i] ?? 0) / 1000);
  });
  const total = [...self.values()].reduce((a, b) => a + b, 0);
  return [...self.entries()]
    .sort((a, b) => b[1] - a[1])
    .slice(0, count)
    .map(([where, ms]) => `    ${ms.toFixed(1).padStart(8)} ms ${((100 * ms) / total).toFixed(0).padStart(3)}%  ${where}`);
}

/** The main thread's time in a trace by kind of work, as lines of text. */
function topEvents(events, count = 12) {
  const main = events.find((e) => e.name === "thread_name" && e.args?.name === "CrRendererMain");
  const total = new Map();
  // Self time: an event's duration less that of the events nested in it.
  const stack = [];
  const mine = events
    .filter((e) => e.ph === "X" && main && e.pid === main.pid && e.tid === main.tid && e.dur)
    .sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  const close = (until) => {
    while (stack.length && stack.at(-1).end <= until) {
      const top = stack.pop();
      total.set(top.name, (total.get(top.name) ?? 0) + top.self / 1000);
    }
  };
  for (const e of mine) {
    close(e.ts);
    if (stack.length) stack.at(-1).self -= e.dur;
    stack.push({ name: e.name, end: e.ts + e.dur, self: e.dur });
  }
  close(Infinity);
  return [...total.entries()]
    .sort((a, b) => b[1] - a[1])
    .slice(0, count)
    .map(([name, ms]) => `    ${ms.toFixed(1).padStart(8)} ms  ${name}`);
}

async function chromiumDriver(address, profileAs, traceAs) {
  const browser = await openBrowser(address);
  await browser.page.goto(address);
  const cdp =
    profileAs || traceAs ? await browser.page.context().newCDPSession(browser.page) : null;
  let profiled = 0;
  if (profileAs) {
    fs.mkdirSync(path.dirname(profileAs), { recursive: true });
    await cdp.send("Profiler.enable");
    await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
  }
  if (traceAs) fs.mkdirSync(path.dirname(traceAs), { recursive: true });
  return {
    async run(step, arg) {
      if (!cdp || step === "ready" || step === "top") return this.plain(step, arg);
      if (traceAs) return this.traced(step, arg);
      await cdp.send("Profiler.start");
      try {
        return await this.plain(step, arg);
      } finally {
        const { profile } = await cdp.send("Profiler.stop");
        const what = `${step}-${arg.name ?? arg.title ?? arg.index ?? ""}`.replace(/[^\w.-]/g, "_");
        const name = `${profileAs}-${String(++profiled).padStart(2, "0")}-${what}`;
        fs.writeFileSync(`${name}.cpuprofile`, JSON.stringify(profile));
        process.stderr.write(`  ${path.basename(name)}:\n${topSelf(profile).join("\n")}\n`);
      }
    },
    async traced(step, arg) {
      const events = [];
      const collect = ({ value }) => events.push(...value);
      cdp.on("Tracing.dataCollected", collect);
      await cdp.send("Tracing.start", {
        categories: "devtools.timeline,disabled-by-default-devtools.timeline,v8.execute,blink",
        transferMode: "ReportEvents",
      });
      try {
        return await this.plain(step, arg);
      } finally {
        const complete = new Promise((r) => cdp.once("Tracing.tracingComplete", r));
        await cdp.send("Tracing.end");
        await complete;
        cdp.off("Tracing.dataCollected", collect);
        const what = `${step}-${arg.name ?? arg.title ?? arg.index ?? ""}`.replace(/[^\w.-]/g, "_");
        const name = `${traceAs}-${String(++profiled).padStart(2, "0")}-${what}`;
        fs.writeFileSync(`${name}.json`, JSON.stringify({ traceEvents: events }));
        process.stderr.write(`  ${path.basename(name)}:\n${topEvents(events).join("\n")}\n`);
      }
    },
    async plain(step, arg) {
      let timer;
      const capped = new Promise((_, reject) => {
        timer = setTimeout(() => reject(new Capped()), arg.cap + 2000);
      });
      try {
        return await Promise.race([
          browser.page.evaluate(`(async () => { ${script(step, arg)} })()`),
          capped,
        ]);
      } finally {
        clearTimeout(timer);
      }
    },
    problems: browser.problems,
    close: () => browser.close(),
  };
}

/** Runs steps in a WebKitGTK 4.1 web view under a virtual display. */
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/** One build in one engine: the median of each step over `repeat` rounds. */
async function measure(engine, image, program, opts, label) {
  const results = {};
  const backend = await startProgram(image, program);
  const driver =
    engine === "chromium"
      ? await chromiumDriver(
          backend.address,
          opts.profile && path.join(opts.profile, label),
          opts.trace && path.join(opts.trace, label),
        )
      : await webkitDriver(backend.address, {
        script,
        capOf: (arg) => arg.cap + 2000,
        capped: () => new Capped(),
      });
  const cap = opts.cap;
  const record = (name, ms) => (results[name] ??= []).push(ms);
  try {
    process.stderr.write(`  scanning the volume…\n`);
    if ((await driver.run("ready", { mount: "/mnt/fixture", cap: 180000 })) < 0) throw new Capped();
    const top = await driver.run("top", { cap });
    if (opts.compared) {
      process.stderr.write(`  scanning it again, to compare…\n`);
      if ((await driver.run("kept", { mount: "/mnt/fixture", cap: 60000 })) < 0)
        throw new Capped("keeping the first scan");
      if ((await driver.run("live", { mount: "/mnt/fixture", cap: 180000 })).frames < 0)
        throw new Capped("second scan");
    }
    for (let round = 0; round < opts.repeat; round++) {
      for (const n of SIZES) {
        const label = n.toLocaleString("en-US");
        const listing = await driver.run("listing", { path: `/mnt/fixture/big-${n}`, cap });
        record(`  transfer ${label}`, listing.transfer);
        record(`  decode ${label}`, listing.decode);
        results.notes ??= {};
        results.notes[label] = `${(listing.bytes / 1e6).toFixed(1)} MB (${listing.method}), ${listing.encoding}`;
        const opened = await driver.run("open", { name: `big-${n}`, cap });
        if (opened.work < 0) throw new Capped(`open ${label}`);
        record(`open ${label}`, opened);
        if (n === 30000) {
          const selected = await driver.run("select", { index: 3, cap });
          if (selected.work < 0) throw new Capped("select a row (30,000)");
          record("select a row (30,000)", selected);
          const sorted = await driver.run("sort", { title: "Name", cap });
          if (sorted.work < 0) throw new Capped("sort 30,000 by name");
          record("sort 30,000 by name", sorted);
          // Back to the order every round starts from.
          await driver.run("sort", { title: "Size", cap });
          const live = await driver.run("live", { mount: "/mnt/fixture", cap: 120000 });
          if (live.frames < 0) throw new Capped("live scan");
          record("live scan: longest tick's work", live.tick);
          record("  live scan: longest frame", live.longest);
          record("  live scan: 95th percentile frame", live.p95);
        }
        const back = await driver.run("back", { to: top, cap });
        if (back.work < 0) throw new Capped(`back from ${label}`);
        if (n === 30000) record("back from 30,000", back);
      }
    }
  } catch (err) {
    if (!(err instanceof Capped)) throw err;
    results.capped = err.message || "ready";
  } finally {
    if (driver.problems.length) console.error(`${engine}: page problems:\n  ${driver.problems.join("\n  ")}`);
    await driver.close();
    await backend.stop();
  }
  return results;
}

function table(engine, runs, opts) {
  const labels = opts.programs.map((p) => p.label);
  const rows = [["step", "budget", ...labels]];
  const parts = SIZES.flatMap((n) => {
    const label = n.toLocaleString("en-US");
    return [`  transfer ${label}`, `  decode ${label}`];
  });
  const live = [
    ["live scan: longest tick's work", LIVE_BUDGET],
    ["  live scan: longest frame", null],
    ["  live scan: 95th percentile frame", null],
  ];
  for (const [step, budget] of [...Object.entries(BUDGETS), ...live, ...parts.map((p) => [p, null])]) {
    rows.push([
      step,
      budget === null ? "" : `≤ ${budget} ms`,
      ...runs.map((r) => {
        const xs = r[step];
        if (xs && typeof xs[0] === "number") {
          const mark = budget !== null && median(xs) > budget ? " ✗" : "";
          return `${median(xs).toFixed(1)} ms${mark}`;
        }
        if (xs) {
          const work = median(xs.map((x) => x.work));
          const paint = median(xs.map((x) => x.paint));
          const mark = budget !== null && work > budget ? " ✗" : "";
          return `${work.toFixed(1)} / ${paint.toFixed(1)} ms${mark}`;
        }
        return r.capped ? `> cap (${opts.cap / 1000} s)` : "—";
      }),
    ]);
  }
  const widths = rows[0].map((_, c) => Math.max(...rows.map((r) => r[c].length)));
  const line = (r) => `| ${r.map((cell, c) => cell.padEnd(widths[c])).join(" | ")} |`;
  console.log(`\n${engine} (median of ${opts.repeat}; work / paint: to the change laid out / to the frame after it)`);
  console.log(line(rows[0]));
  console.log(`|${widths.map((w) => "-".repeat(w + 2)).join("|")}|`);
  for (const r of rows.slice(1)) console.log(line(r));
  runs.forEach((r, i) => {
    if (r.notes) console.log(`${labels[i]}: listings ${Object.entries(r.notes).map(([n, v]) => `${n}: ${v}`).join("; ")}`);
  });
}

const opts = parseArgs(process.argv.slice(2));
const work = fs.mkdtempSync(path.join(os.tmpdir(), "orvane-page-bench-"));
try {
  // ORVANE_PAGE_BENCH_IMAGE keeps the volume between runs (building it takes a while).
  let image = process.env.ORVANE_PAGE_BENCH_IMAGE;
  if (!image || !fs.existsSync(image)) {
    process.stderr.write("building the volume…\n");
    const built = buildImage(work);
    if (image) fs.renameSync(built, image);
    else image = built;
  }
  for (const engine of opts.engines) {
    const runs = [];
    for (const { label, program } of opts.programs) {
      process.stderr.write(`${engine}: ${label}…\n`);
      runs.push(await measure(engine, image, program, opts, label));
    }
    table(engine, runs, opts);
  }
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
