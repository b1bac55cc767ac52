// What a key pressed in a list of rows means: pure rules, so that every view of rows (the folder
// table, the finding views) answers the same keys the same way, and the rules can be tested
// without a browser.

/** The parts of a keyboard event the rules read. */
export interface KeyPress {
  key: string;
  altKey?: boolean;
  ctrlKey?: boolean;
  metaKey?: boolean;
  shiftKey?: boolean;
}

export type RowAction =
  | { kind: "select"; index: number }
  | { kind: "activate" }
  | { kind: "back" }
  | { kind: "forward" }
  | { kind: "delete" }
  | { kind: "menu" }
  | { kind: "type"; text: string };

export interface RowContext {
  /** Rows in the list. */
  count: number;
  /** The selected row's index, or -1. */
  selected: number;
  /** Rows a Page Up or Page Down moves by. */
  page: number;
}

/**
 * The action for a key pressed while the list has the focus, or null for a key the list leaves
 * to the browser (Tab, shortcuts with Ctrl or Cmd, a plain Space, which scrolls).
 */
export function rowKeyAction(e: KeyPress, ctx: RowContext): RowAction | null {
  const { count, selected, page } = ctx;
  const plain = !e.altKey && !e.ctrlKey && !e.metaKey;
  const clamp = (i: number) => Math.min(count - 1, Math.max(0, i));
  const move = (i: number): RowAction | null =>
    count > 0 ? { kind: "select", index: clamp(i) } : null;

  // Alt+arrows are history steps, as in the file managers and the browsers.
  if (e.altKey && !e.ctrlKey && !e.metaKey && !e.shiftKey) {
    if (e.key === "ArrowLeft") return { kind: "back" };
    if (e.key === "ArrowRight") return { kind: "forward" };
    return null;
  }
  // Cmd+Backspace moves to the Trash on macOS, as in Finder: never a step back.
  if (e.metaKey && !e.altKey && !e.ctrlKey && e.key === "Backspace") {
    return selected >= 0 ? { kind: "delete" } : null;
  }
  if (e.key === "ContextMenu" || (e.key === "F10" && e.shiftKey && plain)) {
    return selected >= 0 ? { kind: "menu" } : null;
  }
  if (!plain) return null;

  switch (e.key) {
    case "ArrowDown":
      return move(selected + 1);
    case "ArrowUp":
      return move(selected < 0 ? 0 : selected - 1);
    case "PageDown":
      return move(selected + page);
    case "PageUp":
      return move(selected - page);
    case "Home":
      return move(0);
    case "End":
      return move(count - 1);
    case "Enter":
      return selected >= 0 ? { kind: "activate" } : null;
    case "Backspace":
      return { kind: "back" };
    case "Delete":
      return selected >= 0 ? { kind: "delete" } : null;
  }
  // One printable character (a letter, a digit, a dot; any script): type-ahead. A space stays
  // the page's own scrolling key.
  if ([...e.key].length === 1 && e.key !== " ") {
    return { kind: "type", text: e.key };
  }
  return null;
}

/** Keys typed within this time of each other make one prefix. */
export const TYPE_AHEAD_PAUSE_MS = 1000;

export interface TypeAheadState {
  text: string;
  at: number;
}

export const NO_TYPING: TypeAheadState = { text: "", at: -Infinity };

const fold = (s: string) => s.toLocaleLowerCase();

/**
 * The row that typing `char` at time `now` leads to, and the typing state after it. The search
 * runs from the row after the selected one and wraps round, so that pressing one letter again
 * and again visits every name that starts with it; a longer prefix stays on the selected row
 * while it still matches. Case is ignored. -1: no name starts with what was typed.
 */
export function typeAhead(
  state: TypeAheadState,
  char: string,
  now: number,
  count: number,
  nameAt: (index: number) => string,
  selected: number,
): { state: TypeAheadState; index: number } {
  const fresh = now - state.at > TYPE_AHEAD_PAUSE_MS;
  const text = fresh ? char : state.text + char;
  const next = { text, at: now };
  if (count === 0) return { state: next, index: -1 };
  // The same letter pressed again cycles through the names that start with it.
  const repeated = [...fold(text)].every((c) => c === fold(char));
  const prefix = repeated ? fold(char) : fold(text);
  const start = repeated || selected < 0 ? selected + 1 : selected;
  for (let k = 0; k < count; k++) {
    const i = (start + k) % count;
    if (fold(nameAt(i)).startsWith(prefix)) return { state: next, index: i };
  }
  return { state: next, index: -1 };
}

/**
 * The scroll offset that shows row `index` whole below a sticky header of `header` pixels, when
 * every row is `rowHeight` tall and the rows start right under the header; null when the row is
 * already in view.
 */
export function offsetToShow(
  index: number,
  rowHeight: number,
  header: number,
  scrollTop: number,
  viewHeight: number,
): number | null {
  const top = index * rowHeight;
  if (top < scrollTop) return top;
  const bottom = header + top + rowHeight;
  if (viewHeight > 0 && bottom > scrollTop + viewHeight) {
    return bottom - viewHeight;
  }
  return null;
}

/**
 * The entry of `folder` that leads down to `from` (the row to select after stepping back or up
 * out of `from`), or null when `from` is not below `folder`. Paths of a drive letter or a share
 * (C:\, \\server) part at backslashes, all others at "/", where a backslash is part of a name.
 */
export function childOnTheWay(
  folder: string | null,
  from: string | null,
): string | null {
  if (folder === null || from === null) return null;
  const sep = /^([A-Za-z]:\\|\\\\)/.test(folder) ? "\\" : "/";
  const prefix = folder.endsWith(sep) ? folder : folder + sep;
  if (from.length <= prefix.length || !from.startsWith(prefix)) return null;
  const rest = from.slice(prefix.length);
  const cut = rest.indexOf(sep);
  return prefix + (cut < 0 ? rest : rest.slice(0, cut));
}
