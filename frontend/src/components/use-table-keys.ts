import type * as React from "react";
import { useRef } from "react";
import { NO_TYPING, rowKeyAction, typeAhead } from "./table-keys";

export interface TableKeyOptions {
  /** Rows in the list, in the order shown. */
  count: number;
  /** The selected row's index, or -1. */
  selected: number;
  /** The name type-ahead compares with, of the row at an index. */
  nameAt: (index: number) => string;
  /** Rows a Page Up or Page Down moves by. */
  pageSize: () => number;
  /** Makes a row the selected one (and brings it into view). */
  select: (index: number) => void;
  /** Enter: enters a folder or opens a file. */
  activate: (index: number) => void;
  /** Delete: asks to move the row's entry to the Trash. Absent: the key does nothing. */
  remove?: (index: number) => void;
  /** Shift+F10 and the context-menu key: the row's menu, beside the row. */
  openMenu?: (index: number) => void;
  back?: () => void;
  forward?: () => void;
}

/**
 * The keyboard of a list of rows that holds the focus itself and marks one row as selected:
 * the arrows, Page Up and Down, Home and End, Enter, Backspace and Alt+Left, Alt+Right, Delete,
 * the menu keys and type-ahead by name. Returns the list's keydown handler; keys pressed on a
 * control inside the list (a header button) stay that control's.
 */
export function useTableKeys(options: TableKeyOptions) {
  const typing = useRef(NO_TYPING);
  return (event: React.KeyboardEvent) => {
    if (event.target !== event.currentTarget) return;
    const o = options;
    const action = rowKeyAction(event, {
      count: o.count,
      selected: o.selected,
      page: o.pageSize(),
    });
    if (action === null) return;
    if (action.kind !== "type") typing.current = NO_TYPING;
    switch (action.kind) {
      case "select":
        o.select(action.index);
        break;
      case "activate":
        o.activate(o.selected);
        break;
      case "back":
        if (!o.back) return;
        o.back();
        break;
      case "forward":
        if (!o.forward) return;
        o.forward();
        break;
      case "delete":
        if (!o.remove) return;
        o.remove(o.selected);
        break;
      case "menu":
        if (!o.openMenu) return;
        o.openMenu(o.selected);
        break;
      case "type": {
        const found = typeAhead(
          typing.current,
          action.text,
          event.timeStamp,
          o.count,
          o.nameAt,
          o.selected,
        );
        typing.current = found.state;
        if (found.index >= 0) o.select(found.index);
        break;
      }
    }
    event.preventDefault();
  };
}
