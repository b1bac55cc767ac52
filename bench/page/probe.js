// The steps the benchmark times, run inside the page (the same text in Chromium and WebKitGTK).
// Each is the body of an async function of `arg`; it acts as a user would (a click), then
// polls once per frame until the change is on screen, and answers the milliseconds from the
// click to the frame after the change (so the change has been painted). On a cap it answers -1.
//
// The page is driven through its document only, so the old and the new page take the same
// steps: rows are `tbody tr` holding the name in their first cell, the crumbs are `main nav
// button`, the back button is [data-slot=back].
const rowsOf = "tbody tr td:first-child span:first-of-type";
const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
const names = () => [...document.querySelectorAll(rowsOf)];
const crumbs = () => [...document.querySelectorAll("main nav button")].map((b) => b.textContent);

async function until(test, cap) {
  const t0 = performance.now();
  for (;;) {
    if (test()) return true;
    if (performance.now() - t0 > cap) return false;
    await frame();
  }
}

async function timed(act, test, cap) {
  const t0 = performance.now();
  act();
  // The frame that shows the change, then the next one: the first has been painted by then.
  if (!(await until(test, cap))) return -1;
  await frame();
  return performance.now() - t0;
}

const steps = {
  // Selects the volume mounted at arg.mount and waits for its scan to end.
  async ready({ mount, cap }) {
    await until(() => document.querySelector('[data-slot="drive-card"]'), cap);
    const card = [...document.querySelectorAll('[data-slot="drive-card"]')].find((c) =>
      c.textContent.includes(mount),
    );
    card.click();
    return (await until(
      () => /^(Ready|Gata)/.test(document.querySelector("footer")?.textContent ?? "") &&
        names().length > 0,
      cap,
    ))
      ? 0
      : -1;
  },
  // Opens the folder `name` of the folder shown.
  open({ name, cap }) {
    const row = names().find((s) => s.textContent === name)?.closest("tr");
    if (!row) throw new Error(`no row ${name}`);
    return timed(
      () => row.click(),
      () => crumbs().at(-1) === name && names().some((s) => s.textContent.startsWith("f")),
      cap,
    );
  },
  // Sorts by the column `title`.
  sort({ title, cap }) {
    const th = [...document.querySelectorAll("th")].find((h) => h.textContent.trim().startsWith(title));
    const before = th.getAttribute("aria-sort");
    // The sort mark and the rows change in one drawing.
    return timed(
      () => th.click(),
      () => th.getAttribute("aria-sort") !== before,
      cap,
    );
  },
  // Selects the `index`th row drawn.
  select({ index, cap }) {
    const row = names()[index].closest("tr");
    return timed(
      () => row.click(),
      () => row.isConnected && row.getAttribute("data-state") === "selected",
      cap,
    );
  },
  // Goes back, to the folder whose crumb is `to`.
  back({ to, cap }) {
    const button = document.querySelector('[data-slot="back"]');
    return timed(
      () => button.click(),
      () => crumbs().at(-1) === to && names().some((s) => s.textContent.startsWith("big")),
      cap,
    );
  },
};

// Where an open's time goes outside the page's own work: the listing of `path` fetched as the
// bridge fetches it, timed to the last byte, then decoded. Also answers its size and whether
// the server compressed it (it should not: on loopback compression costs more than it saves).
steps.listing = async ({ path }) => {
  const t0 = performance.now();
  const response = await fetch("/call", {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ name: "main.App.GetFolderContents", args: [path] }),
  });
  const text = await response.text();
  const t1 = performance.now();
  const body = JSON.parse(text);
  const t2 = performance.now();
  if (!body.result) throw new Error(`no listing of ${path}: ${text.slice(0, 200)}`);
  return {
    transfer: t1 - t0,
    decode: t2 - t1,
    bytes: text.length,
    encoding: response.headers.get("content-encoding") ?? "identity",
  };
};

steps.top = async () => crumbs().at(-1);
