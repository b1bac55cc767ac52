// The WebKitGTK 4.1 harness (webkit-harness.py) as a child process: a web view of 1280×800
// under a virtual display, loaded with the page, that runs one script at a time and answers
// with one line of JSON. What the page benchmarks share of driving WebKitGTK.

import { spawn } from "node:child_process";
import path from "node:path";
import readline from "node:readline";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));

/**
 * A driver of the page in WebKitGTK, once the harness on `address` has loaded it. Its
 * `run(step, arg)` runs `script(step, arg)` in the page within `capOf(arg)` ms and answers the
 * script's value; a script that failed throws its error, one that did not finish in time what
 * `capped(step, cap)` makes. `close()` ends the harness and its display.
 */
export async function webkitDriver(address, { script, capOf, capped }) {
  const child = spawn(
    "xvfb-run",
    [
      "-a",
      "-s",
      "-screen 0 1280x800x24",
      "/usr/bin/python3",
      path.join(here, "webkit-harness.py"),
      address,
    ],
    { stdio: ["pipe", "pipe", "inherit"], detached: true },
  );
  const lines = readline.createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const read = async () => {
    const { value, done } = await lines.next();
    if (done) throw new Error("the WebKitGTK harness ended");
    return JSON.parse(value);
  };
  await read(); // loaded
  return {
    async run(step, arg) {
      const cap = capOf(arg);
      child.stdin.write(JSON.stringify({ script: script(step, arg), cap }) + "\n");
      const answer = await read();
      if (answer.capped) throw capped(step, cap);
      if (answer.error) throw new Error(`${step}: ${answer.error}`);
      return answer.value;
    },
    problems: [],
    async close() {
      child.stdin.end();
      await new Promise((r) => setTimeout(r, 500));
      try {
        process.kill(-child.pid, "SIGTERM");
      } catch {}
    },
  };
}
