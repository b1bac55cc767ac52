import { fireEvent, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  MOUSE_BACK,
  MOUSE_FORWARD,
  useMouseHistory,
} from "./use-mouse-history";

function press(button: number) {
  const down = fireEvent.mouseDown(window, { button });
  const up = fireEvent.mouseUp(window, { button });
  // fireEvent returns false when the default was prevented.
  return { downKept: down, upKept: up };
}

afterEach(() => {
  document.body.innerHTML = "";
});

describe("the mouse's history buttons", () => {
  it("step back and forward, and never take the page back in the browser", () => {
    const back = vi.fn();
    const forward = vi.fn();
    renderHook(() => useMouseHistory(true, back, forward));
    expect(press(MOUSE_BACK)).toEqual({ downKept: false, upKept: false });
    press(MOUSE_FORWARD);
    expect(back).toHaveBeenCalledOnce();
    expect(forward).toHaveBeenCalledOnce();
    // The other buttons stay the page's own.
    expect(press(0)).toEqual({ downKept: true, upKept: true });
    expect(back).toHaveBeenCalledOnce();
  });

  it.each(["menu", "alertdialog"])("do nothing while a %s is open", (role) => {
    const back = vi.fn();
    renderHook(() => useMouseHistory(true, back, vi.fn()));
    const open = document.createElement("div");
    open.setAttribute("role", role);
    document.body.append(open);
    expect(press(MOUSE_BACK).upKept).toBe(false);
    expect(back).not.toHaveBeenCalled();
  });

  it("are left alone while nothing is browsed", () => {
    const back = vi.fn();
    const { rerender } = renderHook(
      (p: { on: boolean }) => useMouseHistory(p.on, back, vi.fn()),
      { initialProps: { on: false } },
    );
    expect(press(MOUSE_BACK).upKept).toBe(true);
    rerender({ on: true });
    press(MOUSE_BACK);
    rerender({ on: false });
    press(MOUSE_BACK);
    expect(back).toHaveBeenCalledOnce();
  });
});
