import { renderHook } from "@testing-library/react";
import type * as React from "react";
import { describe, expect, it, vi } from "vitest";
import { useScrollMemory } from "./use-scroll-memory";

function scrollOf(el: HTMLElement, top: number) {
  el.scrollTop = top;
  return { currentTarget: el } as unknown as React.UIEvent<HTMLElement>;
}

function memoryOver(memory: Map<string, number>) {
  const el = document.createElement("div");
  const restored = vi.fn();
  const hook = renderHook(
    (p: { key: string | null; rows: number }) =>
      useScrollMemory(() => el, p.key, memory, p.rows, restored),
    { initialProps: { key: "0" as string | null, rows: 10 } },
  );
  return { el, restored, ...hook };
}

describe("the scroll memory of the history's places", () => {
  it("starts a new place at its recorded offset, or at the top", () => {
    const memory = new Map([["1", 240]]);
    const { el, restored, rerender } = memoryOver(memory);
    el.scrollTop = 99;
    rerender({ key: "1", rows: 10 });
    expect(el.scrollTop).toBe(240);
    rerender({ key: "2", rows: 10 });
    expect(el.scrollTop).toBe(0);
    expect(restored).toHaveBeenCalledTimes(3);
  });

  it("records the offset of the place shown, and nothing while its rows are on their way", () => {
    const memory = new Map<string, number>();
    const { el, result, rerender } = memoryOver(memory);
    result.current(scrollOf(el, 120));
    expect(memory.get("0")).toBe(120);
    // Stepping on: the old folder's rows are still shown, the new place is not theirs.
    rerender({ key: null, rows: 10 });
    result.current(scrollOf(el, 500));
    expect(memory.get("0")).toBe(120);
    expect(memory.size).toBe(1);
  });

  it("restores a place once, not again when its rows change", () => {
    const memory = new Map([["0", 0]]);
    const { el, restored, rerender } = memoryOver(memory);
    el.scrollTop = 300;
    rerender({ key: "0", rows: 12 });
    expect(el.scrollTop).toBe(300);
    expect(restored).toHaveBeenCalledTimes(1);
  });
});
