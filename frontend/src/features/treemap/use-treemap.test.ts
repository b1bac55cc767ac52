import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge } from "@/testing/fake-bridge";
import type { TreemapAnswer } from "@/lib/types";
import { LIVE_INTERVAL_MS, useTreemap } from "./use-treemap";

const KINDS = {
  image: 0,
  video: 0,
  audio: 0,
  archive: 0,
  document: 0,
  code: 0,
  application: 0,
  system: 0,
  other: 0,
};
const answerOf = (path: string, size: number): TreemapAnswer => ({
  path,
  size,
  kinds: KINDS,
  tiles: [[-1, path, size, 9, 0, 0]],
});

let fake: FakeBridge;
beforeEach(() => {
  // Only the live ticks are the test's to move; answers and React's own work run as usual.
  vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
});
afterEach(() => {
  vi.useRealTimers();
});

// Stable, as the view's is: a new budget function asks again.
const budget = () => 500;
const render = (path: string, scanning: boolean) =>
  renderHook(
    (props: { path: string; scanning: boolean }) =>
      useTreemap(props.path, props.scanning, budget),
    { initialProps: { path, scanning } },
  );
const tick = (ms: number) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });

describe("useTreemap", () => {
  it("asks once a second during a scan, and once more with the final figures", async () => {
    // The tree grows by 100 bytes between two answers.
    let size = 0;
    fake = new FakeBridge()
      .answer("GetTreemap", (path: unknown) =>
        answerOf(path as string, (size += 100)),
      )
      .install();
    const { result, rerender } = render("/v", true);
    await tick(0);
    expect(result.current?.size).toBe(100);
    await tick(LIVE_INTERVAL_MS * 3 + 500);
    // The first answer, then one per second: never more often.
    expect(fake.callsTo("GetTreemap")).toHaveLength(4);
    expect(result.current?.size).toBe(400);
    rerender({ path: "/v", scanning: false });
    await tick(0);
    expect(result.current?.size).toBe(500);
    // Settled: nothing more is asked once the scan is over.
    await tick(LIVE_INTERVAL_MS * 5);
    expect(fake.callsTo("GetTreemap")).toHaveLength(5);
    expect(fake.callsTo("GetTreemap")[0]).toEqual(["/v", 8, 500, false]);
  });

  it("keeps one request on its way: a slow answer is followed by one more, not a queue", async () => {
    fake = new FakeBridge()
      .answer("GetTreemap", null)
      .hold("GetTreemap")
      .install();
    const { result } = render("/v", true);
    await tick(LIVE_INTERVAL_MS * 4);
    expect(fake.heldCount("GetTreemap")).toBe(1);
    await fake.release("GetTreemap", answerOf("/v", 1));
    expect(result.current?.size).toBe(1);
    // The ticks that found it busy ask once more, as soon as it is back.
    expect(fake.heldCount("GetTreemap")).toBe(1);
    await fake.release("GetTreemap", answerOf("/v", 2));
    expect(result.current?.size).toBe(2);
    expect(fake.heldCount("GetTreemap")).toBe(0);
  });

  it("drops an answer for a folder the user has left, and keeps the last picture meanwhile", async () => {
    fake = new FakeBridge()
      .answer("GetTreemap", null)
      .hold("GetTreemap")
      .install();
    const { result, rerender } = render("/v/a", false);
    await tick(0);
    rerender({ path: "/v/b", scanning: false });
    await fake.release("GetTreemap", answerOf("/v/a", 7));
    expect(result.current).toBeNull();
    await tick(0);
    await fake.release("GetTreemap", answerOf("/v/b", 9));
    expect(result.current?.path).toBe("/v/b");
  });
});
