import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useDevicePixelRatio } from "./use-device-pixel-ratio";

/** A screen whose density the test sets; matchMedia answers for resolution queries only. */
function fakeScreen(start: number) {
  let ratio = start;
  const queries: { media: string; listeners: Set<() => void> }[] = [];
  vi.spyOn(window, "devicePixelRatio", "get").mockImplementation(() => ratio);
  vi.stubGlobal("matchMedia", (media: string) => {
    const q = { media, listeners: new Set<() => void>() };
    queries.push(q);
    return {
      media,
      matches: media === `(resolution: ${ratio}dppx)`,
      addEventListener: (_: string, f: () => void) => q.listeners.add(f),
      removeEventListener: (_: string, f: () => void) => q.listeners.delete(f),
    };
  });
  return {
    /** Moves the window to a screen of `next` device pixels per CSS pixel. */
    change(next: number) {
      const was = `(resolution: ${ratio}dppx)`;
      ratio = next;
      for (const q of queries)
        if (q.media === was) q.listeners.forEach((f) => f());
    },
    listening: () => queries.reduce((n, q) => n + q.listeners.size, 0),
  };
}

describe("useDevicePixelRatio", () => {
  afterEach(() => {
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
  });

  it("follows the window from screen to screen", () => {
    const screen = fakeScreen(1);
    const { result, unmount } = renderHook(() => useDevicePixelRatio());
    expect(result.current).toBe(1);
    act(() => screen.change(2));
    expect(result.current).toBe(2);
    act(() => screen.change(1.5));
    expect(result.current).toBe(1.5);
    // One query at a time, for the density it is on; none once gone.
    expect(screen.listening()).toBe(1);
    unmount();
    expect(screen.listening()).toBe(0);
  });
});
