// The map's steps as the treemap page benchmark times them, run inside the page (the same text
// in headless Chromium and in WebKitGTK). Each is the body of an async function of `arg`, and
// acts as the user does, through the document: a click on the map's canvas, on a crumb.
//
// Figures are milliseconds from the click:
//   drawn  the map of the folder is on the canvas (the page's "treemap:painted" event): the
//          main thread's share, answer included;
//   frame  the frame after that has been shown, so it adds the wait for the display's next
//          frame and the compositing.
const canvas = () => document.querySelector('[data-slot="treemap"] canvas');
const surface = () =>
  document.querySelector('[data-slot="treemap"] [role="application"]');
const footer = () => document.querySelector("footer")?.textContent ?? "";

async function until(test, cap) {
  const t0 = performance.now();
  for (;;) {
    if (test()) return true;
    if (performance.now() - t0 > cap) return false;
    await new Promise((r) => setTimeout(r, 20));
  }
}

/** Resolves when the map of `path` has been drawn, with the time it was. */
function drawnAt(path, cap) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      window.removeEventListener("treemap:painted", on);
      reject(new Error(`the map of ${path} was not drawn within ${cap} ms`));
    }, cap);
    const on = (e) => {
      if (e.detail.path !== path) return;
      clearTimeout(timer);
      window.removeEventListener("treemap:painted", on);
      resolve(performance.now());
    };
    window.addEventListener("treemap:painted", on);
  });
}

/** A click as the pointer gives it, at (x, y) of the map's box. */
function clickMap(x, y) {
  const r = surface().getBoundingClientRect();
  const at = {
    clientX: r.left + x,
    clientY: r.top + y,
    bubbles: true,
    cancelable: true,
    view: window,
  };
  const el = surface();
  el.dispatchEvent(new MouseEvent("mousedown", at));
  el.dispatchEvent(new MouseEvent("mouseup", at));
  el.dispatchEvent(new MouseEvent("click", at));
}

const steps = {
  // Selects the volume at arg.mount, waits for its scan to end, and switches to the map.
  async ready({ mount, cap }) {
    await until(() => document.querySelector('[data-slot="drive-card"]'), cap);
    const card = [
      ...document.querySelectorAll('[data-slot="drive-card"]'),
    ].find((c) => c.textContent.includes(mount));
    if (!card) throw new Error(`no card of ${mount}`);
    const t0 = performance.now();
    (card.querySelector('[data-slot="drive-select"]') ?? card).click();
    if (!(await until(() => /^(Ready|Gata) /.test(footer()), cap))) return -1;
    const scan = performance.now() - t0;
    // The view switch is drawn with the listing, which may follow the status line by a frame.
    const mapButton = () =>
      [...document.querySelectorAll("button")].find(
        (b) => b.textContent.trim() === "Map" || b.textContent.trim() === "Hartă",
      );
    if (!(await until(mapButton, cap))) throw new Error("no Map button");
    const map = mapButton();
    const drawn = drawnAt(mount, cap);
    map.click();
    await drawn;
    return scan;
  },

  // The name of the root's largest entry, which squarify puts top left; null when not a folder.
  async largest({ mount }) {
    const answer = await window.go.main.App.GetTreemap(mount, 1, 10, false);
    return answer.tiles[1][3] === 9 ? answer.tiles[1][1] : null;
  },

  // Enters the folder at the top left of the map by a click on its frame's header, then times
  // a click on the first crumb (the volume's root) until the root's map is drawn.
  async click({ mount, sub, cap }) {
    const into = drawnAt(`${mount}/${sub}`, cap);
    clickMap(6, 6);
    await into;
    await afterFrame();
    const crumb = document.querySelector("main nav button");
    const drawn = drawnAt(mount, cap);
    performance.clearMeasures();
    const t0 = performance.now();
    crumb.click();
    const t1 = await drawn;
    await afterFrame();
    const t2 = performance.now();
    // The page's own measures of this map (where the build has them): when the answer was
    // asked for, how long it took to come, to be laid out and to be drawn.
    const last = (name) => performance.getEntriesByName(name, "measure").at(-1);
    const answer = last("treemap:answer");
    const parts = answer
      ? {
          ask: answer.startTime - t0,
          answer: answer.duration,
          layout: last("treemap:layout")?.duration ?? 0,
          draw: last("treemap:draw")?.duration ?? 0,
        }
      : null;
    return { drawn: t1 - t0, frame: t2 - t0, parts };
  },

  // The answer the map asks for (8 levels, 10,000 tiles), fetched as the bridge fetches it and
  // timed to its last byte, then decoded apart, `runs` times.
  async answer({ mount, runs }) {
    const transfer = [];
    const decode = [];
    let bytes = 0;
    let tiles = 0;
    let encoding = "";
    for (let r = 0; r < runs; r++) {
      const t0 = performance.now();
      const res = await fetch("/call", {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({
          name: "main.App.GetTreemap",
          args: [mount, 8, 10000, false],
        }),
      });
      const text = await res.text();
      const t1 = performance.now();
      const body = JSON.parse(text);
      decode.push(performance.now() - t1);
      transfer.push(t1 - t0);
      bytes = text.length;
      tiles = body.result.tiles.length;
      encoding = res.headers.get("content-encoding") ?? "identity";
    }
    return { transfer, decode, bytes, tiles, encoding };
  },

  // Pointer moves over the map, each from the start of a frame's interval: `work`, from the
  // event until the status line names the new tile (styled and laid out; the tooltip and the
  // outline change in the same drawing), and how many of the moves had it shown by the very
  // next frame. Moves that stay on the same tile count in neither.
  async hover({ runs }) {
    const target = surface();
    const box = target.getBoundingClientRect();
    const status = document.querySelector('[data-slot="map-status"]');
    const work = [];
    let inFrame = 0;
    for (let r = 0; r < runs * 4; r++) {
      await afterFrame();
      const x = box.x + 10 + ((r * 97) % (box.width - 20));
      const y = box.y + 10 + ((r * 53) % (box.height - 20));
      const before = status.textContent;
      let changed = -1;
      const observer = new MutationObserver(() => {
        if (changed >= 0 || status.textContent === before) return;
        document.body.offsetHeight; // style and layout, now
        changed = performance.now() - t0;
      });
      observer.observe(status, {
        subtree: true,
        childList: true,
        characterData: true,
      });
      const t0 = performance.now();
      target.dispatchEvent(
        new MouseEvent("mousemove", { clientX: x, clientY: y, bubbles: true }),
      );
      // What the next frame shows is in the document when its animation callbacks run.
      const shown = await new Promise((resolve) =>
        requestAnimationFrame(() => resolve(status.textContent !== before)),
      );
      if (!shown) await afterFrame();
      observer.disconnect();
      if (changed < 0) continue;
      work.push(changed);
      if (shown) inFrame += 1;
    }
    return { times: work, moved: work.length, inFrame };
  },

  // The canvas's backing store against its box, for the record.
  async canvas() {
    const c = canvas();
    return {
      width: c.width,
      css: c.getBoundingClientRect().width,
      dpr: devicePixelRatio,
    };
  },
};
