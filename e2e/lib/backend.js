// Starts one of the programs in a private mount namespace with the fixture volumes, and takes
// everything down again: the processes, the namespace (with its mounts and loop device) and
// the temporary folder with the image. Also when a test fails, and when the test process ends
// without running its hooks (the program sees its standard input close).

import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import { fileURLToPath } from "node:url";
import { buildImage } from "./fixture.js";
import { readCalls, writeStubTools } from "./stub-tools.js";

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, "../..");
/** Where the programs are; ORVANE_BUILD_DIR points elsewhere (another build type). */
export const buildDir = process.env.ORVANE_BUILD_DIR
  ? path.resolve(process.env.ORVANE_BUILD_DIR)
  : path.join(repoRoot, "build");

const LOCALE_VARIABLES = ["LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"];
const running = new Set();

/**
 * A command line that runs a program on a virtual display of its own: xvfb-run picks a free
 * display, and the first line the program's output shows tells which, and where its key is
 * (read it with `displayOf`).
 */
export const ON_VIRTUAL_DISPLAY = [
  "xvfb-run",
  "--auto-servernum",
  "--server-args=-screen 0 1280x800x24 -nolisten tcp",
  "sh",
  "-c",
  'echo "display $DISPLAY $XAUTHORITY"; exec "$@"',
  "sh",
];

/** The display named by a line of a program run under ON_VIRTUAL_DISPLAY, or null. */
export function displayOf(line) {
  const shown = /^display (\S+) (\S+)$/.exec(line);
  return shown ? { DISPLAY: shown[1], XAUTHORITY: shown[2] } : null;
}

/**
 * Starts `program` (a file in the build folder) with the fixture mounted.
 *   lang: the LANG it sees (no other locale variable is passed on)
 *   wrap: a command line to run the namespace under (xvfb-run)
 *   env:  further environment variables
 *   args: arguments for the program (after its name)
 *   inside: a command line the program runs under inside the namespace (a session bus of its
 *         own, so the desktop's Trash service started for it sees the namespace's volumes)
 *   asNobody: the program runs as the user nobody (the mounts are still made as root), so
 *         folders only root may read are unreadable to it
 *   executable: the program's path as the namespace sees it, instead of `program` in the
 *         build folder (an installed copy that `wrap` puts in place); not looked for here
 *   extraFiles: files ({name, bytes}) added to the fixture for this backend alone
 *   ready(line, stream, backend): called with every line of standard output ("stdout") and
 *         error ("stderr") until it returns true, or throws to fail the start; the default
 *         takes the page's address from the first line of standard output
 */
export async function startBackend({
  program = "orvane-brimlow-web",
  lang = "C.UTF-8",
  wrap = [],
  env = {},
  args = [],
  inside = [],
  asNobody = false,
  ready = addressLine,
  timeoutMs = 60_000,
  executable: installed = null,
  extraFiles = [],
} = {}) {
  const executable = installed ?? path.join(buildDir, program);
  if (!installed && !fs.existsSync(executable)) {
    throw new Error(`${executable} is missing: build it first (scripts/build)`);
  }
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "orvane-e2e-"));
  const backend = {
    work,
    image: path.join(work, "fixture.img"),
    callLog: null,
    output: [],
    address: null,
    child: null,
    exited: null,
  };
  running.add(backend);
  try {
    buildImage(backend.image, path.join(work, "stage"), extraFiles);
    const bin = path.join(work, "bin");
    backend.callLog = writeStubTools(bin);

    const childEnv = { ...process.env };
    for (const name of LOCALE_VARIABLES) delete childEnv[name];
    // A language picked with the page's switch is kept under the configuration folder: one of
    // this run's own, so no pick of the machine's user or of another test leaks in.
    Object.assign(
      childEnv,
      {
        LANG: lang,
        PATH: `${bin}:${process.env.PATH}`,
        XDG_CONFIG_HOME: path.join(work, "config"),
        // Kept scans go under the data folder: this run's own too, unless a test passes one.
        XDG_DATA_HOME: path.join(work, "data"),
      },
      env,
    );

    const command = [
      ...wrap,
      "unshare",
      "-m",
      "--propagation",
      "private",
      "--",
      "bash",
      path.join(here, "in-namespace.sh"),
      backend.image,
      ...(asNobody ? ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"] : []),
      ...inside,
      executable,
      ...args,
    ];
    const child = spawn(command[0], command.slice(1), {
      env: childEnv,
      stdio: ["pipe", "pipe", "pipe"],
      // Its own process group, so that a stuck run can be ended whole.
      detached: true,
    });
    backend.child = child;
    backend.exited = new Promise((resolve) =>
      child.once("exit", (code, signal) => resolve({ code, signal })),
    );

    await new Promise((resolve, reject) => {
      const timer = setTimeout(
        () =>
          reject(
            new Error(
              `${program} did not get ready in ${timeoutMs} ms:\n${backend.output.join("\n")}`,
            ),
          ),
        timeoutMs,
      );
      let done = false;
      const onLine = (stream) => (line) => {
        backend.output.push(line);
        if (done) return;
        let isReady;
        try {
          isReady = ready(line, stream, backend);
        } catch (err) {
          err.message += `\n${backend.output.join("\n")}`;
          isReady = err;
        }
        if (!isReady) return;
        done = true;
        clearTimeout(timer);
        if (isReady instanceof Error) reject(isReady);
        else resolve();
      };
      readline.createInterface({ input: child.stdout }).on("line", onLine("stdout"));
      readline.createInterface({ input: child.stderr }).on("line", onLine("stderr"));
      child.once("exit", (code, signal) => {
        clearTimeout(timer);
        if (!done) {
          reject(
            new Error(
              `${program} ended (${code ?? signal}) before it was ready:\n${backend.output.join("\n")}`,
            ),
          );
        }
      });
    });
  } catch (err) {
    await stopBackend(backend);
    throw err;
  }
  return backend;
}

/** The first line of standard output is the page's address on 127.0.0.1, token included. */
function addressLine(line, stream, backend) {
  if (stream !== "stdout") return false;
  if (!/^http:\/\/127\.0\.0\.1:\d+\/\?token=[^\s&]+$/.test(line)) {
    throw new Error(`the first line of standard output is not the page's address: ${line}`);
  }
  backend.address = line;
  return true;
}

/** A path inside the program's mount namespace, readable from here. */
export function insideNamespace(backend, p) {
  return path.join(`/proc/${backend.child.pid}/root`, p);
}

/** The stand-in tools' recorded calls. */
export function toolCalls(backend) {
  return readCalls(backend.callLog);
}

/** Ends the program and its namespace, then removes the temporary folder. */
export async function stopBackend(backend) {
  const child = backend.child;
  if (child && child.exitCode === null && child.signalCode === null) {
    child.stdin.end();
    const gone = await Promise.race([
      backend.exited.then(() => true),
      new Promise((resolve) => setTimeout(() => resolve(false), 15_000)),
    ]);
    if (!gone) {
      killGroup(child.pid);
      await backend.exited;
    }
  }
  // What the run left in its process group ends with it: a program started under
  // dbus-run-session outlives the wrapper, and with it the desktop's Trash services; their
  // open ends of the output pipes would keep this test process from ever exiting.
  if (child) killGroup(child.pid);
  fs.rmSync(backend.work, { recursive: true, force: true });
  running.delete(backend);
}

function killGroup(pid) {
  try {
    process.kill(-pid, "SIGKILL");
  } catch {
    // already gone
  }
}

// Last resort when the test process ends without its after-hooks (interrupted, or killed by
// the runner's timeout): no stray program, no image left behind.
process.on("exit", () => {
  for (const backend of running) {
    if (backend.child) killGroup(backend.child.pid);
    fs.rmSync(backend.work, { recursive: true, force: true });
  }
});
for (const signal of ["SIGINT", "SIGTERM"]) {
  process.once(signal, () => process.exit(128 + os.constants.signals[signal]));
}
