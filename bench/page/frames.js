// The frame helpers both page benchmarks' probes use, run inside the page before the probe's
// own text (the same text in Chromium and WebKitGTK).
//   frame       the next frame's callbacks have run;
//   afterFrame  that frame has been drawn.
const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
// A task queued from inside a frame's callbacks runs after that frame has been drawn.
const afterFrame = () =>
  new Promise((r) =>
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => r();
      channel.port2.postMessage(0);
    }),
  );
