// Stand-ins for the desktop tools that Open and Show in File Manager start, so that the tests
// launch no real program and can see each command line. They go first on the program's PATH;
// gio stays the real one, so Move to Trash really moves.

import fs from "node:fs";
import path from "node:path";

export const STUBBED = ["xdg-open", "gdbus"];

// Each call appends: the argument count, then the tool's name and every argument, each ended
// by a NUL byte (the one byte no argument can hold). One write per call keeps records whole.
const script = (log) => `#!/bin/sh
{ printf '%s\\0' "$#" "$(basename "$0")"; for a in "$@"; do printf '%s\\0' "$a"; done; } >>'${log}'
`;

/** Writes the stand-ins into `dir` (made here); returns where their calls are recorded. */
export function writeStubTools(dir) {
  fs.mkdirSync(dir, { recursive: true });
  const log = path.join(dir, "calls.log");
  fs.writeFileSync(log, "");
  for (const name of STUBBED) {
    fs.writeFileSync(path.join(dir, name), script(log), { mode: 0o755 });
  }
  return log;
}

/**
 * The recorded calls, oldest first, each as [tool, ...args]. Arguments stay Buffers when they
 * are not valid UTF-8 text, so a path's exact bytes can be checked.
 */
export function readCalls(log) {
  const data = fs.readFileSync(log);
  const fields = [];
  for (let start = 0; start < data.length;) {
    const end = data.indexOf(0, start);
    if (end < 0) break;
    fields.push(data.subarray(start, end));
    start = end + 1;
  }
  const calls = [];
  for (let i = 0; i < fields.length;) {
    const argc = Number(fields[i].toString());
    const record = fields.slice(i + 1, i + 2 + argc).map(asText);
    calls.push(record);
    i += 2 + argc;
  }
  return calls;
}

function asText(bytes) {
  const text = bytes.toString("utf8");
  return Buffer.from(text, "utf8").equals(bytes) ? text : Buffer.from(bytes);
}
