// What a key pressed on the map means: pure rules, tested without a browser.

import type { KeyPress } from "@/components/table-keys";
import type { Direction } from "./selection";

export type MapKey =
  | { kind: "back" }
  | { kind: "forward" }
  | { kind: "menu" }
  | { kind: "trash" }
  | { kind: "move"; direction: Direction }
  | { kind: "enter" };

const DIRECTIONS: Record<string, Direction> = {
  ArrowLeft: "left",
  ArrowRight: "right",
  ArrowUp: "up",
  ArrowDown: "down",
};

/**
 * The action of a key pressed while the map has the focus, or null for a key the map leaves to
 * the browser. Alt+Left and Alt+Right are history steps, as in the table, never moves between
 * tiles; Cmd+Backspace moves to the Trash, as in Finder.
 */
export function mapKeyAction(e: KeyPress): MapKey | null {
  if (e.altKey && (e.key === "ArrowLeft" || e.key === "ArrowRight")) {
    return { kind: e.key === "ArrowLeft" ? "back" : "forward" };
  }
  if (e.key === "ContextMenu" || (e.key === "F10" && e.shiftKey)) {
    return { kind: "menu" };
  }
  if (e.key === "Delete" || (e.key === "Backspace" && e.metaKey)) {
    return { kind: "trash" };
  }
  const direction = DIRECTIONS[e.key];
  if (direction) return { kind: "move", direction };
  if (e.key === "Enter") return { kind: "enter" };
  if (e.key === "Backspace") return { kind: "back" };
  return null;
}
