// The fixture volume: a small ext4 image holding a known tree, built without mounting anything
// (mkfs.ext4 -d copies a staged folder into the new file system).
//
// Every file's content is non-zero and a whole number of 4 KiB blocks long, or shorter than one
// block, so that its disk usage (what the scan counts: allocated blocks × 512) is known exactly:
// mke2fs leaves all-zero blocks unallocated, and the block size is pinned to 4 KiB.

import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

export const BLOCK = 4096;
export const MANY_FILES = 5000;

/** The name that is not valid UTF-8: "caf" + Latin-1 é (0xE9) + ".bin". */
export const LATIN1_NAME = Buffer.from([0x63, 0x61, 0x66, 0xe9, 0x2e, 0x62, 0x69, 0x6e]);
/** How the page receives that name: each stray byte as the lone surrogate U+DC00 + byte. */
export const LATIN1_NAME_ON_PAGE = "caf\udce9.bin";

const day = (iso) => new Date(`${iso}T12:00:00Z`);

/**
 * The tree, top folder first. `bytes` is a file's length; every length here is also its disk
 * usage. Folder dates are set after their contents, so they stay as given.
 */
export const TREE = {
  dirs: [
    { name: "docs", mtime: day("2021-03-01") },
    { name: "docs/reports", mtime: day("2021-02-01") },
    { name: "docs/reports/2023", mtime: day("2021-01-01") },
    { name: "media", mtime: day("2022-06-15") },
    { name: "empty", mtime: day("2020-01-10") },
    { name: "many", mtime: day("2023-09-20") },
    { name: "with spaces", mtime: day("2019-11-05") },
  ],
  files: [
    { name: "docs/reports/2023/q1.pdf", bytes: 10 * BLOCK },
    { name: "docs/reports/2023/q2.pdf", bytes: 5 * BLOCK },
    { name: "docs/reports/summary.txt", bytes: BLOCK },
    { name: "docs/notes.md", bytes: 2 * BLOCK },
    { name: "docs/readme.txt", bytes: BLOCK },
    { name: "media/movie.bin", bytes: 3 * 1024 * 1024 },
    { name: "media/song.bin", bytes: 1024 * 1024 },
    { name: "with spaces/a file with spaces.txt", bytes: 3 * BLOCK },
    { name: "big.iso", bytes: 5 * 1024 * 1024, mtime: day("2024-02-29") },
  ],
  // lost+found is made by mkfs; its date is pinned afterwards with debugfs.
  lostFoundMtime: day("2018-01-02"),
  latin1File: { bytes: 4 * BLOCK, mtime: day("2017-07-04") },
  // Each of the many files is one byte long and so takes one block.
  manyFileBytes: 1,
};

const content = (bytes) => Buffer.alloc(bytes, 0x5a);

/**
 * Stages the tree in `stage` (a new folder), with `extraFiles` ({name, bytes}, in TREE's folders
 * or new ones) for a test that needs names of its own without changing what every other test
 * sees.
 */
function stageTree(stage, extraFiles) {
  fs.mkdirSync(stage);
  for (const d of TREE.dirs) fs.mkdirSync(path.join(stage, d.name), { recursive: true });
  for (const f of [...TREE.files, ...extraFiles]) {
    const p = path.join(stage, f.name);
    // A test's own files may stand in folders of their own.
    fs.mkdirSync(path.dirname(p), { recursive: true });
    fs.writeFileSync(p, content(f.bytes));
    if (f.mtime) fs.utimesSync(p, f.mtime, f.mtime);
  }
  const many = path.join(stage, "many");
  const one = content(TREE.manyFileBytes);
  for (let i = 0; i < MANY_FILES; i++) {
    fs.writeFileSync(path.join(many, `file-${String(i).padStart(4, "0")}.dat`), one);
  }
  const latin1 = Buffer.concat([Buffer.from(`${stage}/`), LATIN1_NAME]);
  fs.writeFileSync(latin1, content(TREE.latin1File.bytes));
  fs.utimesSync(latin1, TREE.latin1File.mtime, TREE.latin1File.mtime);
  // Deepest first, so that setting a folder's date is not undone by touching its children.
  for (const d of [...TREE.dirs].reverse()) {
    fs.utimesSync(path.join(stage, d.name), d.mtime, d.mtime);
  }
}

const YYYYMMDDhhmmss = (date) => date.toISOString().replace(/[-:T]/g, "").slice(0, 14);

/**
 * Writes the fixture image to `image`, using `stage` as scratch space (removed afterwards).
 * The image is sized so that the volume is over 80% full: its usage bar is red.
 */
export function buildImage(image, stage, extraFiles = []) {
  stageTree(stage, extraFiles);
  try {
    fs.writeFileSync(image, "");
    fs.truncateSync(image, 40 * 1024 * 1024);
    // -N: room for the 5,000 files; -m 0: no reserved blocks, so "free" is what a user gets.
    execFileSync(
      "mkfs.ext4",
      [
        "-q",
        "-F",
        "-b",
        String(BLOCK),
        "-N",
        "6000",
        "-m",
        "0",
        "-L",
        "fixture",
        "-d",
        stage,
        image,
      ],
      { stdio: ["ignore", "ignore", "pipe"] },
    );
    execFileSync(
      "debugfs",
      [
        "-w",
        "-R",
        `set_inode_field /lost+found mtime ${YYYYMMDDhhmmss(TREE.lostFoundMtime)}`,
        image,
      ],
      { stdio: ["ignore", "ignore", "pipe"] },
    );
  } finally {
    fs.rmSync(stage, { recursive: true, force: true });
  }
}
