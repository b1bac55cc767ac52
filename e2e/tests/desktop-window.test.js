// The desktop program's own window (GTK + WebKitGTK) on a virtual X display, with the fixture
// volumes mounted: it must open, load the page, get past the update screen and settle, and its
// picture is kept in e2e/screenshots/desktop-window.png.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { startBackend, stopBackend } from "../lib/backend.js";
import { USAGE_COLOURS, countPixels, screenshotDir } from "../lib/ui.js";
import { eventually } from "../lib/wait.js";

const STARTUP_CALLS = [
  "main.App.GetDrives",
  "updater.UpdateService.GetCurrentVersion",
  "updater.UpdateService.CheckAndApplyUpdate",
  "main.App.GetPlatform",
  "main.App.GetSystemLanguage",
];

test("the orvane-brimlow window under Xvfb", { timeout: 180_000 }, async () => {
  let display = null;
  const calls = new Set();
  const backend = await startBackend({
    program: "orvane-brimlow",
    // xvfb-run picks a free display; the first line tells which, and where its key is.
    wrap: [
      "xvfb-run",
      "--auto-servernum",
      "--server-args=-screen 0 1280x800x24 -nolisten tcp",
      "sh",
      "-c",
      'echo "display $DISPLAY $XAUTHORITY"; exec "$@"',
      "sh",
    ],
    // Each call from the page is traced on standard error (in whatever order the calls
    // arrive): once all its start-up calls are in, the page has loaded and run.
    env: { ORVANE_TRACE: "1" },
    ready(line) {
      const shown = /^display (\S+) (\S+)$/.exec(line);
      if (shown) display = { DISPLAY: shown[1], XAUTHORITY: shown[2] };
      const call = /^call (\S+)$/.exec(line);
      if (call) calls.add(call[1]);
      if (/^Error: /.test(line)) throw new Error(`the window did not open: ${line}`);
      return display !== null && STARTUP_CALLS.every((name) => calls.has(name));
    },
  });
  try {
    const grab = (format) =>
      execFileSync("import", ["-window", "root", "-depth", "8", `${format}:-`], {
        env: { ...process.env, ...display },
        maxBuffer: 64 * 1024 * 1024,
      });
    // The main view is up when the fixture volumes' usage bars are on screen, in their exact
    // colours (red: over 80% used, yellow: over 60%); the update screen and a page still
    // loading have neither. Two equal pictures in a row then mean it has settled.
    let previous = null;
    await eventually(
      () => {
        const current = grab("rgb");
        const same = previous !== null && current.equals(previous);
        previous = current;
        assert.ok(countPixels(current, USAGE_COLOURS.red) > 50, "no red usage bar yet");
        assert.ok(countPixels(current, USAGE_COLOURS.yellow) > 50, "no yellow usage bar yet");
        assert.ok(same, "the window is still changing");
      },
      { timeoutMs: 90_000 },
    );
    fs.writeFileSync(path.join(screenshotDir(), "desktop-window.png"), grab("png"));
    assert.equal(backend.child.exitCode, null, "the program is still running");
    assert.ok(!backend.output.some((l) => l.startsWith("Error: ")), backend.output.join("\n"));
  } finally {
    await stopBackend(backend);
  }
});
