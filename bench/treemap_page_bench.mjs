// The map on the page at the scale of a 1,000,000-entry tree, in headless Chromium and in
// WebKitGTK 4.1 (the desktop window's engine), against one or more builds side by side:
//   - click → map drawn / → frame: from a click on the volume's root crumb (while the map of
//     its largest subfolder is shown) until the root's map is on the canvas, and until the
//     frame after it has been shown;
//   - the answer the map asks for (8 levels, 10,000 tiles): its transfer, timed to the last
//     byte, and its JSON.parse, apart from the page's work;
//   - hover: from a pointer move until the new tile is named in the document (tooltip, outline
//     and status line), and how many moves the very next frame showed.
//
//   node bench/treemap_page_bench.mjs [TREE] [--engines chromium,webkit] [--runs N] \
//     [--profile DIR] [[LABEL=]PROGRAM ...]
//
// --profile DIR records a Chromium CPU profile of the timed clicks and of the pointer moves
// (DIR/LABEL-click.cpuprofile, DIR/LABEL-hover.cpuprofile, for the DevTools Performance panel)
// and prints the functions with the most self time; build with ORVANE_PAGE_UNMINIFIED=1
// scripts/build for readable names.
//
// TREE defaults to the scan benchmark's tree of 1,000,000 entries (bench/run makes it); PROGRAM
// is an orvane-brimlow-web binary (default: build/orvane-brimlow-web). Needs root: the tree is
// bind-mounted as a volume (/mnt/bench) in a private mount namespace, so the page lists and
// scans it like any volume. The steps run inside the page (bench/treemap_page_probe.js), the
// same text in both engines; WebKitGTK through the page benchmark's harness under xvfb-run.
// Prints one Markdown table per engine: medians and worst runs, one column pair per build.

import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import { fileURLToPath } from "node:url";
import { openBrowser } from "../e2e/lib/browser.js";
import { webkitDriver } from "./page/webkit-process.js";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "..");
const VOLUME = "/mnt/bench";

function parseArgs(argv) {
  const opts = {
    engines: ["chromium", "webkit"],
    runs: 15,
    tree: "/var/tmp/orvane-bench/tree-1000000-42",
    programs: [],
  };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === "--engines") opts.engines = argv[++i].split(",");
    else if (a === "--runs") opts.runs = Number(argv[++i]);
    else if (a === "--profile") opts.profile = path.resolve(argv[++i]);
    else if (
      !a.includes("=") &&
      fs.statSync(a, { throwIfNoEntry: false })?.isDirectory()
    )
      opts.tree = path.resolve(a);
    else {
      const eq = a.indexOf("=");
      const [label, program] =
        eq > 0 ? [a.slice(0, eq), a.slice(eq + 1)] : [a, a];
      opts.programs.push({ label, program: path.resolve(program) });
    }
  }
  if (opts.programs.length === 0) {
    const build = process.env.ORVANE_BUILD_DIR ?? path.join(root, "build");
    opts.programs.push({
      label: "build",
      program: path.join(build, "orvane-brimlow-web"),
    });
  }
  return opts;
}

/** Starts PROGRAM in a private mount namespace with the tree bind-mounted at VOLUME. */
async function startBackend(tree, program) {
  const script = [
    "set -e",
    "mount -t tmpfs -o size=64k,mode=755 bench-mnt /mnt",
    `mkdir ${VOLUME}`,
    `mount --bind "$1" ${VOLUME}`,
    `exec "$2"`,
  ].join("\n");
  // The scans a program keeps go to a folder of this run's own: a scan of the volume kept by an
  // earlier run (of any tree) would otherwise be what the card opens.
  const data = fs.mkdtempSync(path.join(os.tmpdir(), "orvane-map-bench-data-"));
  const child = spawn(
    "unshare",
    [
      "-m",
      "--propagation",
      "private",
      "--",
      "bash",
      "-c",
      script,
      "bash",
      tree,
      program,
    ],
    {
      stdio: ["pipe", "pipe", "inherit"],
      detached: true,
      env: { ...process.env, LANG: "C.UTF-8", XDG_DATA_HOME: data },
    },
  );
  child.once("exit", () => fs.rmSync(data, { recursive: true, force: true }));
  const address = await new Promise((resolve, reject) => {
    readline.createInterface({ input: child.stdout }).once("line", resolve);
    child.once("exit", (code) =>
      reject(new Error(`${program} ended (${code}) before it was ready`)),
    );
  });
  return {
    address,
    async stop() {
      if (child.exitCode !== null) return;
      const ended = new Promise((resolve) => child.once("exit", resolve));
      try {
        process.kill(-child.pid, "SIGTERM");
      } catch {}
      await ended;
    },
  };
}

const probe = ["page/frames.js", "treemap_page_probe.js"]
  .map((f) => fs.readFileSync(path.join(here, f), "utf8"))
  .join("\n");
const script = (step, arg) =>
  `${probe}\nreturn await steps[${JSON.stringify(step)}](${JSON.stringify(arg)});`;

/** The functions with the most self time in a CPU profile, as lines of text. */
function topSelf(profile, count = 15) {
  const self = new Map();
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  profile.samples.forEach((id, i) => {
    const f = byId.get(id).callFrame;
    const where = `${f.functionName || "(anonymous)"} ${path.basename(f.url)}:${f.lineNumber + 1}`;
    self.set(
      where,
      (self.get(where) ?? 0) + (profile.timeDeltas[i] ?? 0) / 1000,
    );
  });
  const total = [...self.values()].reduce((a, b) => a + b, 0);
  return [...self.entries()]
    .sort((a, b) => b[1] - a[1])
    .slice(0, count)
    .map(
      ([where, ms]) =>
        `    ${ms.toFixed(1).padStart(8)} ms ${((100 * ms) / total).toFixed(0).padStart(3)}%  ${where}`,
    );
}

async function chromiumDriver(address, profileAs) {
  const browser = await openBrowser(address);
  await browser.page.goto(address);
  const run = (step, arg) =>
    browser.page.evaluate(`(async () => { ${script(step, arg)} })()`);
  const cdp = profileAs
    ? await browser.page.context().newCDPSession(browser.page)
    : null;
  if (cdp) {
    fs.mkdirSync(path.dirname(profileAs), { recursive: true });
    await cdp.send("Profiler.enable");
    await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
  }
  return {
    run,
    // Runs `steps` under the profiler, when one was asked for.
    async profiled(name, steps) {
      if (!cdp) return steps();
      await cdp.send("Profiler.start");
      try {
        return await steps();
      } finally {
        const { profile } = await cdp.send("Profiler.stop");
        const file = `${profileAs}-${name}.cpuprofile`;
        fs.writeFileSync(file, JSON.stringify(profile));
        process.stderr.write(
          `  ${path.basename(file)}:\n${topSelf(profile).join("\n")}\n`,
        );
      }
    },
    problems: browser.problems,
    close: () => browser.close(),
  };
}

/** One build in one engine. */
async function measure(engine, opts, { label, program }) {
  const backend = await startBackend(opts.tree, program);
  const driver =
    engine === "chromium"
      ? await chromiumDriver(
          backend.address,
          opts.profile && path.join(opts.profile, label),
        )
      : {
          ...(await webkitDriver(backend.address, {
            script,
            capOf: (arg) => arg.cap ?? 120_000,
            capped: (step, cap) =>
              new Error(`${step}: the page did not answer within ${cap} ms`),
          })),
          profiled: (name, steps) => steps(),
        };
  const runs = opts.runs;
  try {
    const scan = await driver.run("ready", { mount: VOLUME, cap: 600_000 });
    if (scan < 0) throw new Error("the scan did not end within 10 minutes");
    process.stderr.write(`  scanned in ${(scan / 1000).toFixed(1)} s\n`);
    const sub = await driver.run("largest", { mount: VOLUME });
    if (!sub)
      throw new Error("the largest entry of the tree's root is not a folder");
    const click = await driver.profiled("click", async () => {
      const times = [];
      for (let r = 0; r < runs; r++)
        times.push(
          await driver.run("click", { mount: VOLUME, sub, cap: 20_000 }),
        );
      return times;
    });
    const answer = await driver.run("answer", { mount: VOLUME, runs });
    const hover = await driver.profiled("hover", () =>
      driver.run("hover", { runs }),
    );
    const canvas = await driver.run("canvas", {});
    return { click, answer, hover, canvas };
  } finally {
    if (driver.problems.length)
      console.error(
        `${engine}: page problems:\n  ${driver.problems.join("\n  ")}`,
      );
    await driver.close();
    await backend.stop();
  }
}

const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const worst = (v) => Math.max(...v);

function table(engine, results, opts) {
  const cells = (xs, budget) => {
    const m = median(xs);
    return [
      `${m.toFixed(1)}${budget !== undefined && m > budget ? " ✗" : ""}`,
      worst(xs).toFixed(1),
    ];
  };
  const rows = [
    [
      "click on the root crumb → map drawn",
      "150",
      (r) =>
        cells(
          r.click.map((c) => c.drawn),
          150,
        ),
    ],
    [
      "click on the root crumb → frame shown",
      "",
      (r) => cells(r.click.map((c) => c.frame)),
    ],
    ...[
      ["  from the click to the answer's request", "ask"],
      ["  the answer (asked → decoded)", "answer"],
      ["  its layout", "layout"],
      ["  its drawing", "draw"],
    ].map(([name, key]) => [
      name,
      "",
      (r) =>
        r.click[0].parts ? cells(r.click.map((c) => c.parts[key])) : ["—", "—"],
    ]),
    [
      "  the answer's transfer (to its last byte)",
      "",
      (r) => cells(r.answer.transfer),
    ],
    ["  the answer's JSON.parse", "20", (r) => cells(r.answer.decode, 20)],
    [
      "pointer move → tile named, laid out",
      "16.7",
      (r) => cells(r.hover.times, 16.7),
    ],
  ];
  const head = [
    "measure",
    "budget",
    ...opts.programs.flatMap((p) => [`${p.label} median`, "worst"]),
  ];
  const body = rows.map(([name, budget, f]) => [
    name,
    budget,
    ...results.flatMap(f),
  ]);
  console.log(
    `\n${engine}, tree ${opts.tree}, ${opts.runs} runs; milliseconds\n`,
  );
  console.log(`| ${head.join(" | ")} |`);
  console.log(`|${head.map(() => "---").join("|")}|`);
  for (const row of body) console.log(`| ${row.join(" | ")} |`);
  results.forEach((r, i) => {
    const a = r.answer;
    console.log(
      `${opts.programs[i].label}: answer ${a.tiles} tiles, ${(a.bytes / 1024).toFixed(0)} KiB (${a.encoding}); ` +
        `hover shown by the next frame: ${r.hover.inFrame} of ${r.hover.moved} moves; ` +
        `canvas ${r.canvas.width} px for ${r.canvas.css.toFixed(0)} CSS px at ${r.canvas.dpr}×`,
    );
  });
}

const opts = parseArgs(process.argv.slice(2));
for (const engine of opts.engines) {
  const results = [];
  for (const build of opts.programs) {
    process.stderr.write(`${engine}: ${build.label}…\n`);
    results.push(await measure(engine, opts, build));
  }
  table(engine, results, opts);
}
