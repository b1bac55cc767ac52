import { useEffect } from "react";

// The mouse's back and forward buttons (the fourth and fifth).
export const MOUSE_BACK = 3;
export const MOUSE_FORWARD = 4;

/**
 * The mouse's back and forward buttons step through the history from anywhere on the page, and
 * never take the whole page back in the browser. A menu or a dialog keeps them out. Off while
 * `active` is false.
 */
export function useMouseHistory(
  active: boolean,
  goBack: () => void,
  goForward: () => void,
) {
  useEffect(() => {
    if (!active) return;
    const button = (event: MouseEvent) =>
      event.button === MOUSE_BACK || event.button === MOUSE_FORWARD;
    const blocked = () =>
      document.querySelector('[role="menu"], [role="alertdialog"]') !== null;
    const onDown = (event: MouseEvent) => {
      if (button(event)) event.preventDefault();
    };
    const onUp = (event: MouseEvent) => {
      if (!button(event)) return;
      event.preventDefault();
      if (blocked()) return;
      if (event.button === MOUSE_BACK) goBack();
      else goForward();
    };
    window.addEventListener("mousedown", onDown);
    window.addEventListener("mouseup", onUp);
    return () => {
      window.removeEventListener("mousedown", onDown);
      window.removeEventListener("mouseup", onUp);
    };
  }, [active, goBack, goForward]);
}
