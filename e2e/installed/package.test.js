// The Debian package as a user meets it: built by scripts/package (or the one ORVANE_DEB
// names), unpacked with dpkg-deb -x into a temporary root, and its programs run from there
// with the build folder and the page's build output hidden, so that nothing of the build is
// at hand. The root is seen at /opt/orvane-brimlow inside the programs' mount namespace: a
// copy there belongs to the package manager, so the update check at start ends as up to date
// without asking the update server.
//
//   (cd e2e && node --test installed/)       scripts/test runs it after the package's checks

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import {
  buildDir,
  displayOf,
  ON_VIRTUAL_DISPLAY,
  repoRoot,
  startBackend,
  stopBackend,
} from "../lib/backend.js";
import { openBrowser } from "../lib/browser.js";
import { du } from "../lib/disk.js";
import {
  USAGE_COLOURS,
  countPixels,
  screenshotDir,
  sizeText,
  statusLeft,
  ui,
  versionLabel,
} from "../lib/ui.js";
import { eventually } from "../lib/wait.js";

const PLACE = "/opt/orvane-brimlow";
const FIXTURE = "/mnt/fixture";

let root;

/** Puts the unpacked root at PLACE and hides the build's outputs, then runs the rest. */
function installedWrap() {
  const hide = [buildDir, path.join(repoRoot, "frontend", "dist")].filter((d) => fs.existsSync(d));
  const script = [
    "set -e",
    "mount -t tmpfs -o size=64k,mode=755 installed /opt",
    `mkdir ${PLACE}`,
    `mount --bind "$0" ${PLACE}`,
    'for d in $HIDE; do mount -t tmpfs -o size=64k,mode=755 hidden "$d"; done',
    'exec "$@"',
  ].join("\n");
  return {
    env: { HIDE: hide.join(" ") },
    wrap: ["unshare", "-m", "--propagation", "private", "--", "sh", "-c", script, root],
  };
}

before(() => {
  let deb = process.env.ORVANE_DEB;
  if (!deb) {
    const out = execFileSync(path.join(repoRoot, "scripts", "package"), {
      encoding: "utf8",
      stdio: ["ignore", "pipe", "inherit"],
    });
    deb = path.resolve(repoRoot, out.trim().split("\n").pop());
  }
  root = fs.mkdtempSync(path.join(os.tmpdir(), "orvane-installed-"));
  execFileSync("dpkg-deb", ["-x", deb, root]);
});

after(() => {
  if (root) fs.rmSync(root, { recursive: true, force: true });
});

describe("the unpacked package", () => {
  test("holds the three programs, their manual pages, the launcher, the metadata and the icons", () => {
    for (const name of ["orvane-brimlow", "orvane-brimlow-web", "orvane-scan"]) {
      const program = path.join(root, "usr/bin", name);
      assert.equal(
        execFileSync(program, ["--version"], { encoding: "utf8" }),
        `${name} ${versionLabel().slice(1)}\n`,
      );
      const shown = execFileSync(
        "man",
        ["-l", path.join(root, "usr/share/man/man1", `${name}.1.gz`)],
        { encoding: "utf8", env: { ...process.env, MANPAGER: "cat", MANWIDTH: "80" } },
      );
      // man's overstrike (a character, then a backspace) for bold and underline, taken out.
      // eslint-disable-next-line no-control-regex
      const man = shown.replace(/.\x08/g, "");
      assert.match(man, /--help/);
      assert.match(man, /--version/);
    }
    const desktop = fs.readFileSync(
      path.join(root, "usr/share/applications/orvane-brimlow.desktop"),
      "utf8",
    );
    assert.match(desktop, /^Exec=orvane-brimlow$/m);
    assert.match(desktop, /^Icon=orvane-brimlow$/m);
    assert.match(desktop, /^Name\[ro\]=/m);
    assert.match(desktop, /^Comment\[ro\]=/m);
    const icons = path.join(root, "usr/share/icons/hicolor");
    assert.ok(fs.existsSync(path.join(icons, "scalable/apps/orvane-brimlow.svg")));
    for (const size of [16, 32, 48, 128, 256]) {
      const png = path.join(icons, `${size}x${size}/apps/orvane-brimlow.png`);
      assert.equal(
        execFileSync("identify", ["-format", "%wx%h", png], { encoding: "utf8" }),
        `${size}x${size}`,
      );
    }
    const [metainfo] = fs.readdirSync(path.join(root, "usr/share/metainfo"));
    assert.match(metainfo, /\.metainfo\.xml$/);
  });

  test(
    "orvane-brimlow-web starts, serves the page and scans the ext4 fixture",
    { timeout: 180_000 },
    async () => {
      const { wrap, env } = installedWrap();
      const backend = await startBackend({
        executable: `${PLACE}/usr/bin/orvane-brimlow-web`,
        wrap,
        env,
      });
      let browser;
      try {
        const html = await (await fetch(backend.address)).text();
        assert.match(html, /<div id="root"><\/div>/);
        browser = await openBrowser(backend.address);
        const { page } = browser;
        const $ = ui(page);
        await page.goto(backend.address);
        await $.card(FIXTURE).click();
        const total = du(backend, FIXTURE);
        await eventually(
          async () =>
            assert.equal(await statusLeft(page), `Ready — 6 folders, 2 files, ${sizeText(total)}`),
          { timeoutMs: 60_000 },
        );
        assert.ok((await $.row("many").count()) === 1, "the fixture's folders are listed");
        assert.deepEqual(browser.problems, []);
      } finally {
        if (browser) await browser.close();
        await stopBackend(backend);
      }
    },
  );

  test(
    "orvane-brimlow shows its window with its title and icon under Xvfb",
    { timeout: 180_000 },
    async () => {
      const { wrap, env } = installedWrap();
      let display = null;
      const calls = new Set();
      const backend = await startBackend({
        executable: `${PLACE}/usr/bin/orvane-brimlow`,
        wrap: [...ON_VIRTUAL_DISPLAY, ...wrap],
        env: { ...env, ORVANE_TRACE: "1" },
        ready(line) {
          display ??= displayOf(line);
          const call = /^call (\S+)$/.exec(line);
          if (call) calls.add(call[1]);
          if (/^Error: /.test(line)) throw new Error(`the window did not open: ${line}`);
          return display !== null && calls.has("updater.UpdateService.CheckAndApplyUpdate");
        },
      });
      try {
        const xEnv = { ...process.env, ...display };
        const x = (tool, args) => execFileSync(tool, args, { env: xEnv, encoding: "utf8" });
        // The top-level window the program made, found by its title.
        const id = await eventually(() => {
          const line = x("xwininfo", ["-root", "-tree"])
            .split("\n")
            .find((l) => /"Orvane Brimlow": \("orvane-brimlow" /.test(l));
          assert.ok(line, "no window titled Orvane Brimlow with the class orvane-brimlow");
          return line.trim().split(/\s+/)[0];
        });
        assert.match(x("xprop", ["-id", id, "_NET_WM_NAME"]), /= "Orvane Brimlow"/);
        // The compiled-in picture, at the size the window hands the window manager.
        assert.match(
          x("xprop", ["-id", id, "_NET_WM_ICON"]),
          /^_NET_WM_ICON\(CARDINAL\) = \tIcon \(128 x 128\):/,
        );

        const grab = (format) =>
          execFileSync("import", ["-window", "root", "-depth", "8", `${format}:-`], {
            env: xEnv,
            maxBuffer: 64 * 1024 * 1024,
          });
        // Past the update screen (up to date at once: the package manager owns this copy) and
        // on the volume list, settled: two equal pictures in a row.
        let previous = null;
        await eventually(
          () => {
            const current = grab("rgb");
            const same = previous !== null && current.equals(previous);
            previous = current;
            assert.ok(countPixels(current, USAGE_COLOURS.red) > 50, "no red usage bar yet");
            assert.ok(same, "the window is still changing");
          },
          { timeoutMs: 90_000 },
        );
        fs.writeFileSync(path.join(screenshotDir(), "installed-window.png"), grab("png"));
        assert.equal(backend.child.exitCode, null, "the program is still running");
        assert.ok(!backend.output.some((l) => l.startsWith("Error: ")), backend.output.join("\n"));
      } finally {
        await stopBackend(backend);
      }
    },
  );
});
