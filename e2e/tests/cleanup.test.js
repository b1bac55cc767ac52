// Cleaning up from the page, on the real ext4 fixture volume with the real `gio trash`: several
// entries moved with one question, a refused move said in a notice, and one folder read again.
// After each step the figures on screen are compared with a count of what is left on the disk,
// made here by a walk of its own.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { before, describe, test } from "node:test";
import { insideNamespace } from "../lib/backend.js";
import { LATIN1_NAME, LATIN1_NAME_ON_PAGE } from "../lib/fixture.js";
import { rowCells, rowNames, sizeText, statusLeft } from "../lib/ui.js";
import { eventually } from "../lib/wait.js";
import { useSession } from "../lib/session.js";

const FIXTURE = "/mnt/fixture";

describe("cleaning up the fixture volume", { timeout: 240_000 }, () => {
  let backend;
  let browser;
  let page;
  let $;
  let drivesAsked = 0;

  const session = useSession();
  before(async () => {
    ({ backend, browser, page, $ } = session);
    page.on("request", (request) => {
      if (new URL(request.url()).pathname !== "/call") return;
      if (request.postDataJSON()?.name === "main.App.GetDrives") drivesAsked++;
    });
    await page.goto(backend.address);
    await page.getByRole("heading", { name: "Drives" }).waitFor({ timeout: 60_000 });
    await $.card(FIXTURE).click();
    await eventually(async () => assert.match(await statusLeft(page), /^Ready — /), {
      timeoutMs: 60_000,
    });
    // The table shows the finished scan before any row is picked. The rows are drawn by
    // position: a click that lands while a later listing re-sorts them picks whichever entry
    // now stands under the pointer ("many" in the place of "media" gave "2 selected — 25 MB").
    await eventually(async () =>
      assert.equal((await rowCells($.row("many")))[1], sizeText(onDiskBlocks("many"))),
    );
  });

  const onDisk = (p) => insideNamespace(backend, path.posix.join(FIXTURE, p));

  // What the scan counts of a folder is what the real du says of it: its own blocks and each
  // file beneath it once. A move frees nothing: the Trash folder the moves made lies inside the
  // volume and holds their bytes, so it counts too.
  const du = (p) =>
    Number(execFileSync("du", ["-sx", "--block-size=1", p], { encoding: "utf8" }).split("\t")[0]);
  const leftOnDisk = () => du(onDisk(""));
  // What a row shows for an entry: its blocks on disk, a folder's own included.
  const onDiskBlocks = (p) => {
    const walk = (at) => {
      const st = fs.lstatSync(at);
      if (!st.isDirectory()) return st.isSymbolicLink() ? 0 : st.blocks * 512;
      let sum = st.blocks * 512;
      for (const name of fs.readdirSync(at, { encoding: "buffer" }))
        sum += walk(Buffer.concat([at, Buffer.from("/"), name]));
      return sum;
    };
    return walk(Buffer.isBuffer(p) ? p : Buffer.from(onDisk(p)));
  };

  test("several entries: one question, all moved, the figures still those of the disk", async () => {
    const asked = drivesAsked;
    await page.keyboard.down("Control");
    await $.row("media").click();
    await $.row("big.iso").click();
    await page.keyboard.up("Control");
    const selectedSize = 4 * 1024 * 1024 + 5 * 1024 * 1024;
    assert.equal(
      await page.locator("[data-slot=selection-summary]").textContent(),
      `2 selected — ${sizeText(selectedSize)}`,
    );

    await $.row("big.iso").click({ button: "right" });
    await $.menuItem("Move to Trash").click();
    await $.dialog.waitFor();
    assert.equal(
      (await $.dialog.locator("p").textContent()).trim(),
      `Move 2 items (${sizeText(selectedSize)}) to the Trash? ` +
        "Folders among them are moved with everything in them.",
    );
    await $.dialog.getByRole("button", { name: "Move to Trash" }).click();

    await eventually(async () => {
      const names = await rowNames(page);
      assert.ok(!names.includes("media") && !names.includes("big.iso"), names.join(", "));
    });
    assert.ok(!fs.existsSync(onDisk("media")) && !fs.existsSync(onDisk("big.iso")));
    assert.ok(fs.existsSync(onDisk(".Trash-0/files/big.iso")));
    // The status line's total is the tree's, and equals what is left on the disk.
    await eventually(async () =>
      assert.equal(await statusLeft(page), `Ready — 6 folders, 1 file, ${sizeText(leftOnDisk())}`),
    );
    // The card's figures come from the file system again (moving within the volume frees no
    // blocks, so the call is what is checked): the volume list was asked for after each move.
    await eventually(() => assert.ok(drivesAsked >= asked + 2, `${drivesAsked - asked}`));
    assert.deepEqual(browser.problems, []);
  });

  test("a refused move: the notice says which entry and why, and the entry stays", async () => {
    const locked = onDisk("docs/readme.txt");
    execFileSync("chattr", ["+i", locked]);
    try {
      await $.row("docs").click();
      await eventually(async () => assert.ok((await rowNames(page)).includes("readme.txt")));
      await page.keyboard.down("Control");
      await $.row("readme.txt").click();
      await $.row("notes.md").click();
      await page.keyboard.up("Control");
      await $.row("notes.md").click({ button: "right" });
      await $.menuItem("Move to Trash").click();
      await $.dialog.getByRole("button", { name: "Move to Trash" }).click();

      const notice = page.getByRole("alert");
      await notice.waitFor();
      const text = await notice.textContent();
      assert.match(
        text,
        /^1 of 2 items could not be moved to the Trash:readme\.txt: .*Operation not permitted/,
      );
      assert.deepEqual(await rowNames(page), ["reports", "readme.txt"]);
      assert.ok(fs.existsSync(locked));
      assert.equal((await rowCells($.row("reports")))[1], sizeText(du(onDisk("docs/reports"))));
      await notice.getByRole("button", { name: "Dismiss" }).click();
      await notice.waitFor({ state: "detached" });
    } finally {
      execFileSync("chattr", ["-i", locked]);
    }
    await eventually(async () =>
      assert.match(await statusLeft(page), new RegExp(`, ${sizeText(leftOnDisk())}$`)),
    );
    // The page also logs the refusal for developers; nothing else went wrong.
    assert.deepEqual(
      browser.problems.filter((p) => !p.startsWith("console error: Failed to delete:")),
      [],
    );
    browser.problems.length = 0;
  });

  test("Rescan Folder: the changed folder and every figure above it follow the disk", async () => {
    // Changed behind the program's back: a file grows, one appears in a new folder.
    fs.writeFileSync(onDisk("docs/reports/summary.txt"), Buffer.alloc(6 * 4096, 0x5a));
    fs.mkdirSync(onDisk("docs/new"));
    fs.writeFileSync(onDisk("docs/new/added.bin"), Buffer.alloc(3 * 4096, 0x5a));
    await page.locator("main nav button").first().click();
    await eventually(async () => assert.ok((await rowNames(page)).includes("docs")));

    await $.row("docs").click({ button: "right" });
    await $.menuItem("Rescan Folder").click();
    const docsSize = () => sizeText(du(onDisk("docs")));
    await eventually(async () => assert.equal((await rowCells($.row("docs")))[1], docsSize()));
    assert.equal((await rowCells($.row("docs")))[3], "3");
    await eventually(async () =>
      assert.equal(await statusLeft(page), `Ready — 6 folders, 1 file, ${sizeText(leftOnDisk())}`),
    );
    await $.row("docs").click();
    await eventually(async () =>
      assert.deepEqual((await rowNames(page)).sort(), ["new", "readme.txt", "reports"]),
    );
    assert.deepEqual(browser.problems, []);
  });
  // A Trash move of a selection acts on exactly the entries shown as selected, also when the
  // folder was listed afresh (a folder read again) and sorted anew between the picks and the
  // move.
  test("a selection kept across a new listing and a new sort moves exactly its entries", async () => {
    await $.crumbs.first().click();
    await eventually(async () => assert.ok((await rowNames(page)).includes("with spaces")));
    await page.keyboard.down("Control");
    await $.row("with spaces").click();
    await $.row(LATIN1_NAME_ON_PAGE).click();
    await page.keyboard.up("Control");
    const picked =
      onDiskBlocks("with spaces") +
      onDiskBlocks(Buffer.concat([Buffer.from(onDisk("")), Buffer.from("/"), LATIN1_NAME]));
    const summary = page.locator("[data-slot=selection-summary]");
    assert.equal(await summary.textContent(), `2 selected — ${sizeText(picked)}`);

    // The folder is listed afresh: Rescan Folder of another entry reloads it.
    const listings = () =>
      page.waitForResponse(
        (r) =>
          new URL(r.url()).pathname === "/call" &&
          r.request().postDataJSON()?.name === "main.App.GetFolderListing",
      );
    const reloaded = listings();
    await $.row("empty").click({ button: "right" });
    await $.menuItem("Rescan Folder").click();
    await reloaded;
    await $.header("Name").click();
    // The Trash folder the earlier moves made sorts first; the entries follow in name order.
    await eventually(async () =>
      assert.deepEqual((await rowNames(page)).filter((n) => n !== ".Trash-0").slice(0, 5), [
        "docs",
        "empty",
        "lost+found",
        "many",
        "with spaces",
      ]),
    );
    assert.equal(await summary.textContent(), `2 selected — ${sizeText(picked)}`);
    const selectedRows = page.locator("tbody tr[data-row][aria-selected=true] td:first-child bdi");
    assert.deepEqual(await selectedRows.allTextContents(), ["with spaces", LATIN1_NAME_ON_PAGE]);

    await $.row("with spaces").click({ button: "right" });
    await $.menuItem("Move to Trash").click();
    await $.dialog.waitFor();
    assert.match(
      (await $.dialog.locator("p").textContent()).trim(),
      new RegExp(`^Move 2 items \\(${sizeText(picked)}\\) to the Trash\\?`),
    );
    const before = fs.readdirSync(Buffer.from(onDisk("")), { encoding: "buffer" }).map(String);
    await $.dialog.getByRole("button", { name: "Move to Trash" }).click();
    await eventually(async () => {
      const names = await rowNames(page);
      assert.ok(
        !names.includes("with spaces") && !names.includes(LATIN1_NAME_ON_PAGE),
        names.join(", "),
      );
    });
    const after = fs.readdirSync(Buffer.from(onDisk("")), { encoding: "buffer" }).map(String);
    const latin1 = LATIN1_NAME.toString();
    assert.deepEqual(
      after.sort(),
      before.filter((n) => n !== "with spaces" && n !== latin1).sort(),
      "exactly the two picked entries left the folder",
    );
    assert.deepEqual(browser.problems, []);
  });
});
