// The desktop program's own window (GTK + WebKitGTK) on a virtual X display, with the fixture
// volumes mounted: it must open, load the page, get past the update screen and settle, and its
// picture is kept in e2e/screenshots/desktop-window.png.

import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import { test } from "node:test";
import { displayOf, ON_VIRTUAL_DISPLAY, startBackend, stopBackend } from "../lib/backend.js";
import { du } from "../lib/disk.js";
import { USAGE_COLOURS, countPixels, percentText, screenshotDir, sizeText } from "../lib/ui.js";
import { eventually } from "../lib/wait.js";

const STARTUP_CALLS = [
  "main.App.GetDrives",
  "updater.UpdateService.GetCurrentVersion",
  "updater.UpdateService.CheckAndApplyUpdate",
  "main.App.GetPlatform",
  "main.App.GetSystemLanguage",
];

/**
 * Starts orvane-brimlow on a virtual display of its own, under `lang` (inside the namespace
 * under `wrapInside`, as startBackend's `inside`), and waits until the
 * page has made its start-up calls. Answers the backend and a function that grabs the screen.
 */
async function startWindow(lang, env = {}, wrapInside = []) {
  let display = null;
  let inside = null;
  const calls = new Set();
  const backend = await startBackend({
    program: "orvane-brimlow",
    lang,
    wrap: ON_VIRTUAL_DISPLAY,
    // Each call from the page is traced on standard error (in whatever order the calls
    // arrive): once all its start-up calls are in, the page has loaded and run.
    env: { ORVANE_TRACE: "1", ...env },
    inside: wrapInside,
    ready(line) {
      display ??= displayOf(line);
      const bus = /^bus (\S+) (\d+)$/.exec(line);
      if (bus) inside = { bus: bus[1], pid: Number(bus[2]) };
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
    display,
    /**
     * The program's session bus and process id, when `wrapInside` starts a bus and says so
     * ("bus ADDRESS PID"): {bus, pid}.
     */
    inside: () => inside,
    run,
    grab: (format) => run("import", ["-window", "root", "-depth", "8", `${format}:-`]),
  };
}

/** Where the orvane-brimlow window is on the screen: {x, y, width, height}. */
function windowGeometry(run) {
  const [id] = run("xdotool", ["search", "--name", "^Orvane Brimlow$"], { encoding: "utf8" })
    .trim()
    .split("\n");
  const shell = Object.fromEntries(
    run("xdotool", ["getwindowgeometry", "--shell", id], { encoding: "utf8" })
      .trim()
      .split("\n")
      .map((line) => line.split("=")),
  );
  return {
    x: Number(shell.X),
    y: Number(shell.Y),
    width: Number(shell.WIDTH),
    height: Number(shell.HEIGHT),
  };
}

/**
 * The window's accessibility tree as the page's text (lib/page-text.py, on the program's
 * session bus `bus`): [{depth, role, name, text}] in document order.
 */
function pageNodes(run, bus) {
  const out = run(
    "/usr/bin/python3",
    [path.join(import.meta.dirname, "..", "lib", "page-text.py")],
    {
      encoding: "utf8",
      env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus },
    },
  );
  return out
    .split("\n")
    .filter(Boolean)
    .map((line) => {
      const [depth, role, name, text] = JSON.parse(line);
      return { depth, role, name, text };
    });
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
    const geometry = windowGeometry(run);
    const x = geometry.x + geometry.width - 155;
    const y = geometry.y + 26;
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

/**
 * Starts the tests' own drag source (lib/drag-source.py) on the window's display, offering
 * `uri`, at `x`, `y`. Answers `next(step)`, which waits until the source reports that step
 * ("ready", "begin", "accepted", "sent", "end"; see the source) and answers its words, and
 * `stop()`.
 */
async function startDragSource(display, uri, x, y) {
  // Debian's own interpreter, which has Debian's python3-gi (a python3 earlier on PATH may not).
  const source = spawn(
    "/usr/bin/python3",
    [path.join(import.meta.dirname, "..", "lib", "drag-source.py"), uri, String(x), String(y)],
    { env: { ...process.env, ...display }, stdio: ["pipe", "pipe", "pipe"] },
  );
  const lines = [];
  const errors = [];
  let wake = () => {};
  readline.createInterface({ input: source.stdout }).on("line", (line) => {
    lines.push(line);
    wake();
  });
  source.stderr.on("data", (chunk) => errors.push(String(chunk)));
  const ended = new Promise((resolve) => source.once("exit", resolve));
  ended.then(() => wake());
  let seen = 0;
  const next = async (step) => {
    for (;;) {
      while (seen < lines.length) {
        const words = lines[seen++].split(" ");
        if (words[0] === step) return words.slice(1);
      }
      if (source.exitCode !== null) {
        throw new Error(`the drag source ended before "${step}": ${errors.join("")}`);
      }
      await new Promise((resolve) => {
        wake = resolve;
      });
    }
  };
  return {
    next,
    lines,
    stop: async () => {
      source.stdin.end();
      await ended;
    },
  };
}

// A folder dragged from another program and dropped on the window, through the X server's own
// drag-and-drop protocol (XDND): the window takes its file:// URI and the page scans it as a
// folder chosen in its field, with a card of its own in the "Folders" group.
test("a folder dropped on the window is scanned", { timeout: 240_000 }, async () => {
  const folder = "/mnt/fixture/docs";
  // A session bus of the program's own, on which its window publishes what it shows (AT-SPI).
  const { backend, run, grab, display, inside } = await startWindow("C.UTF-8", {}, [
    "dbus-run-session",
    "--",
    "sh",
    "-c",
    'echo "bus $DBUS_SESSION_BUS_ADDRESS $$"; exec "$@"',
    "sh",
  ]);
  let source;
  try {
    await settled(grab);
    const geometry = windowGeometry(run);
    // The source sits in the window's lower right corner, on top of it (no window manager
    // restacks them), and the drop lands in the window's middle, away from the source.
    source = await startDragSource(
      display,
      `file://${folder}`,
      geometry.x + geometry.width - 200,
      geometry.y + geometry.height - 120,
    );
    const [sx, sy, sw, sh] = (await source.next("ready")).map(Number);
    const from = { x: sx + Math.floor(sw / 2), y: sy + Math.floor(sh / 2) };
    const to = { x: geometry.x + Math.floor(geometry.width / 2), y: geometry.y + 300 };
    const moveTo = (x, y) => run("xdotool", ["mousemove", String(x), String(y)]);
    run("xdotool", ["mousemove", String(from.x), String(from.y), "mousedown", "1"]);
    // GTK starts a drag once the pointer moved past its threshold with the button held.
    const begun = source.next("begin");
    for (let i = 1; i <= 5; i++) moveTo(from.x - 4 * i, from.y);
    await begun;
    const accepted = source.next("accepted");
    const steps = 20;
    for (let i = 1; i <= steps; i++) {
      moveTo(
        Math.round(from.x - 20 + ((to.x - from.x + 20) * i) / steps),
        Math.round(from.y + ((to.y - from.y) * i) / steps),
      );
    }
    // Released only once the window said it takes the drop where the pointer is: a release
    // before its answer would drop on a target that has not accepted yet, and GTK cancels that.
    await accepted;
    const sent = source.next("sent");
    run("xdotool", ["mouseup", "1"]);
    await sent;
    await source.next("end");

    // The page shows the folder's card under "Folders", scanned, and its listing, whose
    // figures are du's: each subfolder's bytes and its share of the folder's.
    // du reads the folder through the program's own process: the wrapper outside (xvfb-run)
    // does not see the namespace's volumes.
    const program = { child: { pid: inside().pid } };
    const whole = du(program, folder);
    const reports = du(program, `${folder}/reports`);
    await eventually(
      () => {
        const nodes = pageNodes(run, inside().bus);
        const heading = nodes.findIndex((n) => n.role === "heading" && n.name === "FOLDERS");
        assert.ok(heading >= 0, "no Folders group yet");
        const card = nodes[heading + 1];
        assert.equal(card.role, "push button");
        assert.equal(card.name, `docs ${folder} Scanned`);
        const table = nodes.findIndex((n) => n.role === "table" && n.name === "Contents of docs");
        assert.ok(table >= 0, "no listing of docs yet");
        const cells = nodes.slice(table).filter((n) => n.role === "table cell");
        const row = cells.findIndex((n) => n.text === "reports");
        assert.ok(row >= 0, "no reports row yet");
        assert.deepEqual(
          cells.slice(row + 1, row + 3).map((n) => n.text),
          [sizeText(reports), percentText((100 * reports) / whole)],
        );
      },
      { timeoutMs: 60_000 },
    );
  } finally {
    await source?.stop();
    await stopBackend(backend);
  }
});
