// The figures true to the disk, on the real ext4 fixture volume shaped further for it: a file
// with three hard links, an empty 20 MiB sparse file, a second ext4 volume mounted inside, and a
// deleted file this test process holds open. The size switch, the link mark, the other volume's
// entry, the "not found by the scan" line and Empty Trash (the real gio, with the desktop's
// Trash service on a session bus of the program's own) are walked in English and in Romanian.
// Ground truth is the real du and the file system's own statistics, read through the
// program's mount namespace.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { insideNamespace } from "../lib/backend.js";
import { rowCells, sizeText, statusLeft } from "../lib/ui.js";
import { eventually, textBecomes } from "../lib/wait.js";
import { useSession } from "../lib/session.js";

const FIXTURE = "/mnt/fixture";
const INNER = `${FIXTURE}/inner`;
const KIB = 1024;

const TEXTS = {
  en: {
    lang: "C.UTF-8",
    locale: "en-US",
    onDisk: "Size on disk",
    apparent: "Apparent size",
    ready: /^Ready — /,
    links: "Hard links: 3 (counted once)",
    otherVolume: "Another volume (not counted)",
    otherTitle: `${INNER} is another volume`,
    scanOther: `Scan ${INNER}`,
    notFound: (size) => `Not found by the scan: ${size}`,
    why: "Why?",
    heldRow: (pid, size) => new RegExp(`^\\S.* \\(process ${pid}\\): ${size}$`),
    rest: /^Not explained: /,
    moveToTrash: "Move to Trash",
    moved: (size) => `${size} went to the Trash. Emptying the Trash frees it.`,
    emptyTrash: "Empty Trash",
    confirmBody: (count, size) =>
      `${count} ${count === 1 ? "item" : "items"} (${size}) will be deleted for good. This cannot be undone.`,
    confirm: "Empty",
    emptied: (size) => `The Trash was emptied: ${size} freed.`,
  },
  ro: {
    lang: "ro_RO.UTF-8",
    locale: "ro-RO",
    onDisk: "Spațiu pe disc",
    apparent: "Dimensiune aparentă",
    ready: /^Gata — /,
    links: "Legături fizice: 3 (numărat o dată)",
    otherVolume: "Alt volum (nu se numără)",
    otherTitle: `${INNER} este alt volum`,
    scanOther: `Scanează ${INNER}`,
    notFound: (size) => `Negăsit de scanare: ${size}`,
    why: "De ce?",
    heldRow: (pid, size) => new RegExp(`^\\S.* \\(procesul ${pid}\\): ${size}$`),
    rest: /^Neexplicat: /,
    moveToTrash: "Mută în Coșul de gunoi",
    moved: (size) =>
      `${size} au ajuns în Coșul de gunoi. Spațiul se eliberează când golești Coșul de gunoi.`,
    emptyTrash: "Golește Coșul de gunoi",
    confirmBody: (count, size) =>
      count === 1
        ? `${count} element (${size}) va fi șters definitiv. Acțiunea nu poate fi anulată.`
        : `${count} elemente (${size}) vor fi șterse definitiv. Acțiunea nu poate fi anulată.`,
    confirm: "Golește",
    emptied: (size) => `Coșul de gunoi a fost golit: ${size} eliberați.`,
  },
};

/** What the real du says of a folder: bytes on disk, or bytes of content. */
function du(folder, apparent = false) {
  const args = ["-sx", "--block-size=1", ...(apparent ? ["--apparent-size"] : []), folder];
  return Number(execFileSync("du", args, { encoding: "utf8" }).split("\t")[0]);
}

/** The used space of the file system holding `folder`, from its own statistics. */
function usedSpace(folder) {
  const st = fs.statfsSync(folder);
  return (st.blocks - st.bfree) * st.bsize;
}

/**
 * Shapes the fixture for these walks, before the program scans it: links, a sparse file, a
 * volume mounted inside (in the program's namespace), and a deleted file held open here.
 * Answers the descriptor that holds the deleted file.
 */
function shapeVolume(backend) {
  const top = insideNamespace(backend, FIXTURE);
  fs.mkdirSync(path.join(top, "links/a"), { recursive: true });
  fs.mkdirSync(path.join(top, "links/b"));
  fs.writeFileSync(path.join(top, "links/a/song.bin"), Buffer.alloc(256 * KIB, 0x5a));
  fs.linkSync(path.join(top, "links/a/song.bin"), path.join(top, "links/a/song-again.bin"));
  fs.linkSync(path.join(top, "links/a/song.bin"), path.join(top, "links/b/song-link.bin"));
  fs.writeFileSync(path.join(top, "sparse.img"), "");
  fs.truncateSync(path.join(top, "sparse.img"), 20 * 1024 * KIB);

  const stage = path.join(backend.work, "inner-stage");
  fs.mkdirSync(stage);
  fs.writeFileSync(path.join(stage, "photo.bin"), Buffer.alloc(64 * KIB, 0x5a));
  const image = path.join(backend.work, "inner.img");
  fs.writeFileSync(image, "");
  fs.truncateSync(image, 4 * 1024 * KIB);
  execFileSync("mkfs.ext4", ["-q", "-F", "-b", "4096", "-d", stage, image], {
    stdio: ["ignore", "ignore", "pipe"],
  });
  fs.mkdirSync(path.join(top, "inner"));
  execFileSync("nsenter", [
    "-t",
    String(backend.child.pid),
    "-m",
    "mount",
    "-o",
    "loop",
    image,
    INNER,
  ]);

  const held = path.join(top, "held.bin");
  fs.writeFileSync(held, Buffer.alloc(512 * KIB, 0x5a));
  const fd = fs.openSync(held, "r");
  fs.unlinkSync(held);
  return fd;
}

for (const [language, T] of Object.entries(TEXTS)) {
  const sizeIn = (bytes) => sizeText(bytes, language);
  describe(`figures true to the disk (${language})`, { timeout: 240_000 }, () => {
    let backend;
    let browser;
    let page;
    let $;
    let heldFd;
    const onDisk = (p) => insideNamespace(backend, path.posix.join(FIXTURE, p));

    // The held file goes first, then the browser and the backend.
    after(() => {
      if (heldFd !== undefined) fs.closeSync(heldFd);
    });
    const session = useSession({
      backend: { lang: T.lang, inside: ["dbus-run-session", "--"] },
      browser: { locale: T.locale },
    });
    before(async () => {
      ({ backend, browser, page, $ } = session);
      heldFd = shapeVolume(backend);
      await page.goto(backend.address);
      await $.card(FIXTURE).waitFor({ timeout: 60_000 });
      await $.card(FIXTURE).click();
      await eventually(async () => assert.match(await statusLeft(page), T.ready), {
        timeoutMs: 60_000,
      });
    });

    const statusSize = async () => (await statusLeft(page)).split(/[,—] /).at(-1);

    test("the size switch: every figure on disk or of content, as du says", async () => {
      const top = onDisk("");
      await eventually(async () => assert.equal(await statusSize(), sizeIn(du(top))));
      assert.equal((await rowCells($.row("sparse.img")))[1], "0 B");

      await page.getByRole("button", { name: T.apparent, exact: true }).click();
      await eventually(async () => assert.equal(await statusSize(), sizeIn(du(top, true))));
      assert.equal((await rowCells($.row("sparse.img")))[1], "20 MB");
      // The largest entry by content leads the files.
      const files = await page.locator("tbody tr[data-row] td:first-child bdi").allTextContents();
      assert.ok(files.indexOf("sparse.img") < files.indexOf("big.iso"), files.join(", "));
      // Kept for the session: after a reload the volume opens with the same choice.
      await page.reload();
      await $.card(FIXTURE).click();
      await eventually(async () => assert.equal(await statusSize(), sizeIn(du(top, true))), {
        timeoutMs: 60_000,
      });
      assert.equal(
        await page
          .getByRole("button", { name: T.apparent, exact: true })
          .getAttribute("aria-pressed"),
        "true",
      );
      await page.getByRole("button", { name: T.onDisk, exact: true }).click();
      await eventually(async () => assert.equal(await statusSize(), sizeIn(du(top))));
      assert.deepEqual(browser.problems, []);
    });

    test("the link mark names the links, and the file counts once", async () => {
      await $.row("links").dblclick();
      await $.row("a").waitFor();
      assert.equal((await rowCells($.row("a")))[1], sizeIn(du(onDisk("links/a"))));
      await $.row("a").dblclick();
      await $.row("song.bin").getByRole("img", { name: T.links, exact: true }).waitFor();
      assert.equal(await page.getByRole("img", { name: T.links, exact: true }).count(), 2);
      await page.locator("main nav button").first().click();
      await $.row("links").waitFor();
      assert.equal((await rowCells($.row("links")))[1], sizeIn(du(onDisk("links"))));
    });

    test("the space not found: what the held file and the rest explain", async () => {
      const line = page.locator('[data-slot="unseen-space"] > span').first();
      await eventually(async () => {
        const missing = Math.max(0, usedSpace(onDisk("")) - du(onDisk("")));
        assert.equal((await line.textContent()).trim(), T.notFound(sizeIn(missing)));
      });
      await page.getByRole("button", { name: T.why, exact: true }).click();
      const held = page.locator('[data-slot="unseen-held-open"]');
      await textBecomes(held.first(), T.heldRow(process.pid, "512 KB"));
      await textBecomes(page.locator('[data-slot="unseen-rest"]'), T.rest);
    });

    test("the volume mounted inside is marked, not counted, and offered for a scan", async () => {
      const row = $.row("inner");
      await row.getByRole("img", { name: T.otherVolume, exact: true }).waitFor();
      assert.equal((await rowCells(row))[1], sizeIn(0));
      await row.dblclick();
      await page.getByText(T.otherTitle, { exact: true }).waitFor();
      await page.getByRole("button", { name: T.scanOther, exact: true }).click();
      await eventually(
        async () => {
          assert.match(await statusLeft(page), T.ready);
          assert.equal(await statusSize(), sizeIn(du(insideNamespace(backend, INNER))));
        },
        { timeoutMs: 60_000 },
      );
      await $.row("photo.bin").waitFor();
      // Back to the fixture, whose scan is kept.
      await $.card(FIXTURE).click();
      await $.row("inner").waitFor();
      assert.deepEqual(browser.problems, []);
    });

    test("Empty Trash: the bytes stay until it is emptied, then leave as du says", async () => {
      const top = onDisk("");
      await $.row("big.iso").click({ button: "right" });
      await $.menuItem(T.moveToTrash).click();
      await $.dialog.getByRole("button", { name: T.moveToTrash }).click();
      await $.dialog.waitFor({ state: "detached" });
      const notice = page.locator('[data-slot="trash-notice"] p');
      await textBecomes(notice, T.moved(sizeIn(5 * 1024 * KIB)));
      assert.ok(fs.existsSync(onDisk(".Trash-0/files/big.iso")));
      // Nothing was freed: the volume's total is still the disk's, the Trash folder included.
      await eventually(async () => assert.equal(await statusSize(), sizeIn(du(top))));

      const trashed = [".Trash-0/files", ".Trash-0/info"]
        .flatMap((d) => fs.readdirSync(onDisk(d)).map((n) => onDisk(path.posix.join(d, n))))
        .reduce((sum, p) => sum + du(p), 0);
      await page.getByRole("button", { name: T.emptyTrash, exact: true }).click();
      await $.dialog.waitFor();
      assert.equal(
        (await $.dialog.locator("p").textContent()).trim(),
        T.confirmBody(1, sizeIn(trashed)),
      );
      await $.dialog.getByRole("button", { name: T.confirm, exact: true }).click();
      await textBecomes(notice, T.emptied(sizeIn(trashed)), { timeoutMs: 60_000 });
      assert.deepEqual(fs.readdirSync(onDisk(".Trash-0/files")), []);
      await eventually(async () => assert.equal(await statusSize(), sizeIn(du(top))));
      assert.deepEqual(browser.problems, []);
    });
  });
}
