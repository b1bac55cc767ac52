import type * as React from "react";
import {
  openEntry,
  type EntryActions,
  type EntryMenuState,
} from "@/components/entry-menu";
import { useTableKeys } from "@/components/use-table-keys";
import type { FolderEntry } from "@/lib/types";
import type { Selection } from "./use-selection";

export interface TableActionOptions {
  /** The rows in the order shown. */
  rows: FolderEntry[];
  actions: EntryActions;
  selection?: Selection;
  /** The Trash of several selected rows at once. */
  onDeleteMany?: (entries: FolderEntry[]) => void;
  /** False: Delete does nothing (an imported scan). */
  diskActions: boolean;
  /** The selected row's index, and the choice of another. */
  cursor: { index: number; choose: (index: number) => void };
  /** Brings a row into view; rows a page moves by; where a row's menu opens. */
  view: {
    show: (index: number) => void;
    pageSize: () => number;
    menuPoint: (index: number) => { x: number; y: number } | null;
  };
  menu: EntryMenuState;
  /** The rows' body, where the keyboard's menu opens. */
  body: React.RefObject<HTMLElement | null>;
  onBack?: () => void;
  onForward?: () => void;
}

/**
 * What the table's menu and keys do to its rows. The Trash of a row of a selection of several
 * takes the whole selection; Enter opens, but never a folder the user may not enter nor an
 * entry gone since the earlier scan; the menu keys open the menu over the selected row.
 */
export function useTableActions(o: TableActionOptions) {
  const { rows, actions, selection, cursor, view } = o;
  // The menu opens on a context-menu event over the rows, as from a right click, placed over
  // the selected row (brought into view first).
  const openMenuAt = (index: number) => {
    const at = view.menuPoint(index);
    if (at && o.body.current) o.menu.openAt(o.body.current, rows[index], at);
  };
  // The selection when there is one of several rows, else the row.
  const chosenOr = (entry: FolderEntry, inSelection: boolean) => {
    const chosen = selection?.entries ?? [];
    if (o.onDeleteMany && chosen.length > 1 && inSelection)
      o.onDeleteMany(chosen);
    else actions.trash(entry);
  };
  const menuActions: EntryActions = {
    ...actions,
    trash: (entry) =>
      chosenOr(entry, selection?.paths.has(entry.path) ?? false),
  };

  const onKeyDown = useTableKeys({
    count: rows.length,
    selected: cursor.index,
    nameAt: (index) => rows[index].name,
    pageSize: view.pageSize,
    select: (index) => {
      cursor.choose(index);
      selection?.select(rows[index], {}, rows);
      view.show(index);
    },
    // A folder the user may not enter stays where it is.
    activate: (index) => {
      const entry = rows[index];
      if (entry.isGone) return;
      if (!entry.isDir || !entry.isRestricted) openEntry(actions, entry);
    },
    remove: o.diskActions ? (index) => chosenOr(rows[index], true) : undefined,
    openMenu: openMenuAt,
    back: o.onBack,
    forward: o.onForward,
  });

  return { menuActions, onKeyDown, openMenuAt };
}
