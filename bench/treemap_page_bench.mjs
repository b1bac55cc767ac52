// The map on the page, measured in headless Chromium against orvane-brimlow-web holding a scan
// of the benchmark tree:
//   - click → painted: from a click on the volume's root crumb (while in a subfolder, map view)
//     to the frame after the root's map is drawn;
//   - decode: JSON.parse of the root's answer text;
//   - hover: from a pointer move to the frame that shows its tooltip and outline.
//
//   node bench/treemap_page_bench.mjs [TREE] [--runs N]
//
// TREE defaults to the scan benchmark's tree of 1,000,000 entries (bench/run makes it). Needs
// root: the tree is bind-mounted as a volume (/mnt/bench) in a private mount namespace, so the
// page lists and scans it like any volume. Prints a Markdown table of medians and worst runs.

import { spawn } from "node:child_process";
import path from "node:path";
import readline from "node:readline";
import { fileURLToPath } from "node:url";
import { openBrowser } from "../e2e/lib/browser.js";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "..");
const args = process.argv.slice(2);
const runsAt = args.indexOf("--runs");
const RUNS = runsAt >= 0 ? Number(args[runsAt + 1]) : 15;
const TREE =
  args.find((a, i) => !a.startsWith("--") && args[i - 1] !== "--runs") ??
  "/var/tmp/orvane-bench/tree-1000000-42";
const VOLUME = "/mnt/bench";
// Note: the bridge server (cpp-httplib) compresses answers with Brotli at its default quality
// 11 when the browser accepts "br", as Chromium does; for a treemap answer of ~180 KiB that
// costs more than a second, which the "GetTreemap call" row shows apart from the page's work.

function startBackend() {
  const web = path.join(
    process.env.ORVANE_BUILD_DIR ?? path.join(root, "build"),
    "orvane-brimlow-web",
  );
  const script = [
    "set -e",
    "mount -t tmpfs -o size=64k,mode=755 bench-mnt /mnt",
    `mkdir ${VOLUME}`,
    `mount --bind "$1" ${VOLUME}`,
    `exec "$2"`,
  ].join("\n");
  const child = spawn(
    "unshare",
    ["-m", "--propagation", "private", "--", "bash", "-c", script, "bash", TREE, web],
    {
      stdio: ["pipe", "pipe", "inherit"],
    },
  );
  return new Promise((resolve, reject) => {
    const lines = readline.createInterface({ input: child.stdout });
    lines.once("line", (address) => resolve({ child, address }));
    child.once("exit", (code) => reject(new Error(`orvane-brimlow-web ended (${code})`)));
  });
}

const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const worst = (v) => Math.max(...v);

const { child, address } = await startBackend();
const browser = await openBrowser(address);
try {
  const { page } = browser;
  await page.goto(address);
  await page.getByRole("heading", { name: "Drives" }).waitFor({ timeout: 120_000 });
  const card = page
    .locator('[data-slot="drive-card"]')
    .filter({ has: page.getByText(VOLUME, { exact: true }) });
  await card.click();
  const t0 = Date.now();
  await page
    .locator("footer")
    .getByText(/^Ready — /)
    .waitFor({ timeout: 600_000 });
  console.error(`scanned in ${((Date.now() - t0) / 1000).toFixed(1)} s`);
  await page.getByRole("button", { name: "Map", exact: true }).click();
  const canvas = page.locator('[data-slot="treemap"] canvas').first();
  await page.waitForFunction(
    (v) => document.querySelector('[data-slot="treemap"] canvas')?.dataset.paintedPath === v,
    VOLUME,
  );

  // In-page: resolves with the milliseconds from `start` to the frame after the map of `path`
  // was drawn.
  await page.evaluate(() => {
    window.__paintedAfter = (path) =>
      new Promise((resolve) => {
        const on = (e) => {
          if (e.detail.path !== path) return;
          window.removeEventListener("treemap:painted", on);
          requestAnimationFrame(() => resolve(performance.now()));
        };
        window.addEventListener("treemap:painted", on);
      });
  });

  const click = [];
  const sub = await page.evaluate(async () => {
    // The largest entry comes first, and squarify puts it top left.
    const answer = await window.go.main.App.GetTreemap("/mnt/bench", 1, 10);
    return answer.tiles[1][3] === 9 ? answer.tiles[1][1] : null;
  });
  if (!sub) throw new Error("the largest entry of the tree's root is not a folder");
  for (let r = 0; r < RUNS; r++) {
    // Into the largest subfolder by a click on its frame, then a timed click back to the root.
    const into = page.evaluate((p) => window.__paintedAfter(p), `${VOLUME}/${sub}`);
    const box = await canvas.boundingBox();
    // A click on the subfolder's frame header enters it; its tile is the largest, top left.
    await page.mouse.click(box.x + 6, box.y + 6);
    await into;
    const crumb = page.locator("main nav button").first();
    const started = await page.evaluate(() => {
      window.__done = window.__paintedAfter("/mnt/bench");
      return performance.now();
    });
    await crumb.click();
    const ended = await page.evaluate(() => window.__done);
    click.push(ended - started);
  }

  const decode = await page.evaluate(async (runs) => {
    const res = await fetch("/call", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ name: "main.App.GetTreemap", args: ["/mnt/bench", 8, 10000] }),
    });
    const text = await res.text();
    const times = [];
    for (let r = 0; r < runs; r++) {
      const t = performance.now();
      JSON.parse(text);
      times.push(performance.now() - t);
    }
    return { times, bytes: text.length, tiles: JSON.parse(text).result.tiles.length };
  }, RUNS);

  const call = await page.evaluate(async (runs) => {
    const times = [];
    for (let r = 0; r < runs; r++) {
      const t = performance.now();
      await window.go.main.App.GetTreemap("/mnt/bench", 8, 10000);
      times.push(performance.now() - t);
    }
    return times;
  }, RUNS);

  const box = await canvas.boundingBox();
  // Hover: the work a pointer move costs (event to the end of the frame that shows it), and
  // how often the status line already names the new tile in that frame.
  const hover = await page.evaluate(
    async ({ runs, box }) => {
      const target = document.querySelector('[data-slot="treemap"] [role="application"]');
      const status = document.querySelector('[data-slot="map-status"]');
      const times = [];
      let moved = 0;
      let inFrame = 0;
      for (let r = 0; r < runs * 4; r++) {
        // Start on a frame boundary, so the wait for the next frame is not counted as work.
        await new Promise((resolve) => requestAnimationFrame(() => resolve()));
        const x = box.x + 10 + ((r * 97) % (box.width - 20));
        const y = box.y + 10 + ((r * 53) % (box.height - 20));
        const before = status.textContent;
        const t = performance.now();
        target.dispatchEvent(
          new MouseEvent("mousemove", { clientX: x, clientY: y, bubbles: true }),
        );
        await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
        times.push(performance.now() - t);
        const changed = status.textContent !== before;
        if (changed) {
          moved += 1;
          inFrame += 1;
        } else {
          // Either the same tile, or late: look once more a frame later.
          await new Promise((resolve) => requestAnimationFrame(() => resolve()));
          if (status.textContent !== before) moved += 1;
        }
      }
      return { times, moved, inFrame };
    },
    { runs: RUNS, box },
  );

  console.log(`\nChromium (headless), tree ${TREE}, ${RUNS} runs; milliseconds\n`);
  console.log("| measure | median | worst | budget |");
  console.log("|---|---|---|---|");
  console.log(
    `| click on the root crumb → map painted | ${median(click).toFixed(1)} | ${worst(click).toFixed(1)} | 150 |`,
  );
  console.log(
    `| JSON.parse of the answer (${decode.tiles} tiles, ${(decode.bytes / 1024).toFixed(0)} KiB) | ${median(decode.times).toFixed(1)} | ${worst(decode.times).toFixed(1)} | 20 |`,
  );
  console.log(
    `| GetTreemap call, answer decoded (the backend's share) | ${median(call).toFixed(1)} | ${worst(call).toFixed(1)} | |`,
  );
  console.log(
    `| pointer move → next frame | ${median(hover.times).toFixed(1)} | ${worst(hover.times).toFixed(1)} | one frame (feedback in the next frame: ${hover.inFrame} of ${hover.moved} moves) |`,
  );
} finally {
  await browser.close();
  child.kill("SIGTERM");
}
