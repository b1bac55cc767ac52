// What the fixture volume holds, read from here through the program's mount namespace: the
// ground truth that the page's figures are held to.

import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { insideNamespace } from "./backend.js";
import { LATIN1_NAME, LATIN1_NAME_ON_PAGE } from "./fixture.js";

/**
 * What the real du says of `p` (a path inside the namespace): its bytes on disk, or of content
 * with `apparent`, the folder's own blocks and each file beneath it once, this volume only. What
 * the scan counts of a folder (the fixture holds no symbolic links, which the scan leaves out).
 * One path per call: du counts a file only for the first path that reaches it.
 */
export function du(backend, p, { apparent = false } = {}) {
  const args = ["-sx", "--block-size=1", ...(apparent ? ["--apparent-size"] : [])];
  const out = execFileSync("du", [...args, insideNamespace(backend, p)], { encoding: "utf8" });
  return Number(out.split("\t")[0]);
}

/**
 * The entries of `folder` as they are on the volume now: each one's name as the page shows it,
 * whether it is a folder, and its size on disk (du's for a folder; a file's own blocks, since a
 * name that is not UTF-8 cannot pass through du's command line).
 */
export function entriesOnDisk(backend, folder) {
  const at = Buffer.from(`${insideNamespace(backend, folder)}/`);
  return fs.readdirSync(at, { encoding: "buffer" }).map((raw) => {
    const name = raw.equals(LATIN1_NAME) ? LATIN1_NAME_ON_PAGE : raw.toString();
    const st = fs.lstatSync(Buffer.concat([at, raw]));
    const isFolder = st.isDirectory();
    const size = isFolder ? du(backend, path.posix.join(folder, name)) : st.blocks * 512;
    return { name, folder: isFolder, size };
  });
}
