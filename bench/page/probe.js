// The steps the benchmark times, run inside the page (the same text in Chromium and WebKitGTK).
// Each is the body of an async function of `arg`; it acts as a user would (a click), and answers
// two figures in milliseconds from the click:
//   work   until the change is in the document, styled and laid out: the main thread's share,
//          which is what the budgets limit (a change whose work ends within 16 ms makes the
//          display's next frame);
//   paint  until the frame after that has been drawn, so it adds the wait for the display's
//          next frame (0 to 16.7 ms at 60 Hz) and the drawing itself.
// On a cap it answers -1 for both.
//
// The page is driven through its document only, so the old and the new page take the same
// steps: rows are `tbody tr` holding the name in their first cell, the crumbs are `main nav
// button`, the back button is [data-slot=back].
const rowsOf = "tbody tr td:first-child bdi";
const names = () => [...document.querySelectorAll(rowsOf)];
// Before each timed step the page is left alone for two frames and a little more, as a user's
// next click would: what the page defers past its first frame (the rows beyond the edges) is
// then drawn, and not counted in the next step.
const settle = async () => {
  await frame();
  await frame();
  await new Promise((r) => setTimeout(r, 50));
};
const crumbs = () => [...document.querySelectorAll("main nav button")].map((b) => b.textContent);

async function until(test, cap) {
  const t0 = performance.now();
  for (;;) {
    if (test()) return true;
    if (performance.now() - t0 > cap) return false;
    await frame();
  }
}

// Watches the document from the click on: the change is seen in the microtask after the DOM
// took it, not at the next frame, so `work` is not rounded up to frames.
function timed(act, test, cap) {
  return new Promise((resolve) => {
    const t0 = performance.now();
    let done = false;
    const finish = (result) => {
      if (done) return;
      done = true;
      observer.disconnect();
      clearTimeout(timer);
      resolve(result);
    };
    const check = () => {
      if (done || !test()) return;
      document.body.offsetHeight; // style and layout, now
      const work = performance.now() - t0;
      done = true;
      observer.disconnect();
      clearTimeout(timer);
      afterFrame().then(() => resolve({ work, paint: performance.now() - t0 }));
    };
    const observer = new MutationObserver(check);
    observer.observe(document.body, {
      subtree: true,
      childList: true,
      attributes: true,
      characterData: true,
    });
    const timer = setTimeout(() => finish({ work: -1, paint: -1 }), cap);
    act();
    check();
  });
}

const steps = {
  // Selects the volume mounted at arg.mount and waits for its scan to end.
  async ready({ mount, cap }) {
    await until(() => document.querySelector('[data-slot="drive-card"]'), cap);
    const card = [...document.querySelectorAll('[data-slot="drive-card"]')].find((c) =>
      c.textContent.includes(mount),
    );
    // The card's own button where the card holds one, else the card itself.
    (card.querySelector('[data-slot="drive-select"]') ?? card).click();
    return (await until(
      () => /^(Ready|Gata)/.test(document.querySelector("footer")?.textContent ?? "") &&
        names().length > 0,
      cap,
    ))
      ? 0
      : -1;
  },
  // Opens the folder `name` of the folder shown.
  async open({ name, cap }) {
    await settle();
    const row = names().find((s) => s.textContent === name)?.closest("tr");
    if (!row) throw new Error(`no row ${name}`);
    return timed(
      () => row.click(),
      () => crumbs().at(-1) === name && names().some((s) => s.textContent.startsWith("f")),
      cap,
    );
  },
  // Sorts by the column `title`.
  async sort({ title, cap }) {
    await settle();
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
  async select({ index, cap }) {
    await settle();
    const row = names()[index].closest("tr");
    return timed(
      () => row.click(),
      () => row.isConnected && row.getAttribute("data-state") === "selected",
      cap,
    );
  },
  // Goes back, to the folder whose crumb is `to`.
  async back({ to, cap }) {
    await settle();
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
// The page's own form of the listing: the compact one where the program has it.
steps.listing = async ({ path }) => {
  const method = window.go?.main?.App?.GetFolderListing ? "GetFolderListing" : "GetFolderContents";
  const t0 = performance.now();
  const response = await fetch("/call", {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ name: `main.App.${method}`, args: [path] }),
  });
  const text = await response.text();
  const t1 = performance.now();
  const body = JSON.parse(text);
  const t2 = performance.now();
  if (!body.result) throw new Error(`no listing of ${path}: ${text.slice(0, 200)}`);
  return {
    method,
    transfer: t1 - t0,
    decode: t2 - t1,
    bytes: text.length,
    encoding: response.headers.get("content-encoding") ?? "identity",
  };
};

steps.top = async () => crumbs().at(-1);

// Rescans the volume while the page shows a big folder, and watches the frames until the scan
// has ended: the longest tick's work on the main thread (16 ms or less: every tick fitted in
// one frame), and the gaps between frames.
// Waits until a scan of `mount` is kept (a program that keeps none answers at once), so that
// the next scan of it is compared with it.
steps.kept = async ({ mount, cap }) => {
  const app = window.go?.main?.App;
  if (typeof app?.GetKeptScans !== "function") return 0;
  const t0 = performance.now();
  for (;;) {
    const kept = await app.GetKeptScans(mount).catch(() => null);
    if (Array.isArray(kept) && kept.length > 0) return kept.length;
    if (performance.now() - t0 > cap) return -1;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
};

steps.live = async ({ mount, cap }) => {
  const card = [...document.querySelectorAll('[data-slot="drive-card"]')].find((c) =>
    c.textContent.includes(mount),
  );
  // The rescan button of that card: inside it, or beside it in a wrapper of its own.
  const button = [...document.querySelectorAll("button")].find((b) => {
    if (!b.querySelector('[data-icon="refresh-cw"]')) return false;
    for (let el = b; el; el = el.parentElement) {
      const cards = el.matches('[data-slot="drive-card"]')
        ? [el]
        : [...el.querySelectorAll('[data-slot="drive-card"]')];
      if (cards.length > 1) return false;
      if (cards.length === 1) return cards[0] === card;
    }
    return false;
  });
  if (!button) throw new Error("no rescan button");
  const footer = () => document.querySelector("footer")?.textContent ?? "";
  const gaps = [];
  // A tick's work: the page applies the scan's events in the next frame's callbacks; from that
  // frame's start until the change is styled and laid out. Paint is left out, and so are the
  // frames' gaps, which a scan keeping every processor busy stretches on its own.
  const ticks = [];
  let armed = false;
  const onTick = () => {
    if (armed) return;
    armed = true;
    requestAnimationFrame((start) => {
      document.body.offsetHeight;
      ticks.push(performance.now() - start);
      armed = false;
    });
  };
  for (const name of ["scan:progress", "scan:contents"]) window.runtime?.EventsOn?.(name, onTick);
  const t0 = performance.now();
  button.click();
  // The scan has begun once the status line no longer says Ready.
  await until(() => !/^(Ready|Gata)/.test(footer()), cap);
  let last = performance.now();
  for (;;) {
    await frame();
    const now = performance.now();
    gaps.push(now - last);
    last = now;
    if (/^(Ready|Gata)/.test(footer())) break;
    if (now - t0 > cap) return { frames: -1 };
  }
  gaps.sort((a, b) => a - b);
  ticks.sort((a, b) => a - b);
  return {
    frames: gaps.length,
    longest: gaps.at(-1),
    p95: gaps[Math.floor(gaps.length * 0.95)],
    tick: ticks.at(-1) ?? 0,
    ticks: ticks.length,
    scan: last - t0,
  };
};
