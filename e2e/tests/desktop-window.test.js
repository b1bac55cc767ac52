// The desktop program's own window (GTK + WebKitGTK) on a virtual X display, with the fixture
// volumes mounted: it must open, load the page, get past the update screen and settle, and its
// picture is kept in e2e/screenshots/desktop-window.png.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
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

/**
 * Starts orvane-brimlow on a virtual display of its own, under `lang`, and waits until the
 * page has made its start-up calls. Answers the backend and a function that grabs the screen.
 */
async function startWindow(lang, env = {}) {
  let display = null;
  const calls = new Set();
  const backend = await startBackend({
    program: "orvane-brimlow",
    lang,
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
    env: { ORVANE_TRACE: "1", ...env },
    ready(line) {
      const shown = /^display (\S+) (\S+)$/.exec(line);
      if (shown) display = { DISPLAY: shown[1], XAUTHORITY: shown[2] };
      const call = /^call (\S+)$/.exec(line);
      if (call) calls.add(call[1]);
      if (/^Error: /.test(line)) throw new Error(`the window did not open: ${line}`);
      return display !== null && STARTUP_CALLS.every((name) => calls.has(name));
    },
  });
  const run = (command, args, options = {}) =>
    execFileSync(command, args, {
      env: { ...process.env, ...display },
      maxBuffer: 64 * 1024 * 1024,
      ...options,
    });
  return {
    backend,
    calls,
    run,
    grab: (format) => run("import", ["-window", "root", "-depth", "8", `${format}:-`]),
  };
}

/** Waits until the window shows the main view and two pictures in a row are the same. */
async function settled(grab) {
  // The main view is up when the fixture volumes' usage bars are on screen, in their exact
  // colours (red: over 80% used, yellow: over 60%); the update screen and a page still
  // loading have neither.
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
  return previous;
}

test("the orvane-brimlow window under Xvfb", { timeout: 180_000 }, async () => {
  const { backend, grab } = await startWindow("C.UTF-8");
  try {
    await settled(grab);
    fs.writeFileSync(path.join(screenshotDir(), "desktop-window.png"), grab("png"));
    assert.equal(backend.child.exitCode, null, "the program is still running");
    assert.ok(!backend.output.some((l) => l.startsWith("Error: ")), backend.output.join("\n"));
  } finally {
    await stopBackend(backend);
  }
});

// Under a Romanian locale the page tells the window its language, and the window's menu
// (drawn by GTK, out of the page's reach) opens in Romanian: its picture is kept in
// e2e/screenshots/desktop-window-menu-ro.png.
test("the window's menu in Romanian", { timeout: 180_000 }, async () => {
  const config = fs.mkdtempSync(path.join(os.tmpdir(), "orvane-e2e-config-"));
  const { backend, run, grab } = await startWindow("ro_RO.UTF-8", {
    XDG_CONFIG_HOME: config,
  });
  try {
    const before = await settled(grab);
    await eventually(() =>
      assert.ok(
        backend.output.includes("call main.App.SetLanguage"),
        "the page told the window its language",
      ),
    );
    // The menu button sits in the header bar, left of the window's own three buttons.
    const [id] = run("xdotool", ["search", "--name", "^Orvane Brimlow$"], { encoding: "utf8" })
      .trim()
      .split("\n");
    const geometry = Object.fromEntries(
      run("xdotool", ["getwindowgeometry", "--shell", id], { encoding: "utf8" })
        .trim()
        .split("\n")
        .map((line) => line.split("=")),
    );
    const x = Number(geometry.X) + Number(geometry.WIDTH) - 155;
    const y = Number(geometry.Y) + 26;
    run("xdotool", ["mousemove", String(x), String(y), "click", "1"]);
    await eventually(() => assert.ok(!grab("rgb").equals(before), "the menu did not open"));
    await settled(grab);
    fs.writeFileSync(path.join(screenshotDir(), "desktop-window-menu-ro.png"), grab("png"));
    // Nothing was picked with the switch: nothing is kept for the next start.
    assert.deepEqual(fs.readdirSync(config), []);
  } finally {
    await stopBackend(backend);
    fs.rmSync(config, { recursive: true, force: true });
  }
});
