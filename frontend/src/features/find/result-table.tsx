import { useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import {
  EntryMenu,
  openEntry,
  useEntryMenu,
  type EntryActions,
} from "@/components/entry-menu";
import { useTableKeys } from "@/components/use-table-keys";
import { WindowedRows, useRowWindow } from "@/components/windowed-rows";
import type { FolderEntry } from "@/lib/types";
import { RESULT_HEADER_HEIGHT, ResultHeader } from "./result-header";
import { ResultRow } from "./result-row";
import {
  folderOf,
  sortRows,
  type ResultSort,
  type ResultSortKey,
} from "./result-rows";

export {
  folderOf,
  matchedSize,
  sortRows,
  type ResultSort,
  type ResultSortKey,
} from "./result-rows";

export interface ResultActions extends EntryActions {
  /** Shows the folder at `folder`, where the row's entry at `path` lives, with it selected. */
  showInFolder: (folder: string, path: string) => void;
}

/**
 * Rows found below a folder: name, where it is, size and share of the volume, with the entry
 * menu (and "show in folder" in it). One menu serves every row, as in the folder table.
 *
 * Only the rows in view (and a few around them) are in the document, as in the folder table
 * (see WindowedRows). The rows scroll within the element that holds the table.
 */
export function ResultTable({
  rows: found,
  actions,
  leafFolders = false,
  diskActions = true,
}: {
  rows: FolderEntry[];
  actions: ResultActions;
  /** False: open, reveal and Trash are offered disabled, as in the table (an imported scan). */
  diskActions?: boolean;
  /** Rows are folders counted by the files they hold themselves. */
  leafFolders?: boolean;
}) {
  const { t, i18n } = useTranslation();
  const [sort, setSort] = useState<ResultSort | null>(null);
  const rows = useMemo(
    () => sortRows(found, sort, i18n.language),
    [found, sort, i18n.language],
  );
  const sortBy = (key: ResultSortKey) =>
    setSort((old) =>
      old?.key === key
        ? { key, direction: old.direction === "asc" ? "desc" : "asc" }
        : // Sizes and shares largest first; names and folders from A.
          {
            key,
            direction: key === "size" || key === "share" ? "desc" : "asc",
          },
    );
  const [selected, setSelected] = useState<string | null>(null);
  const tableRef = useRef<HTMLTableElement>(null);
  const bodyRef = useRef<HTMLTableSectionElement>(null);
  const selectedIndex =
    selected === null ? -1 : rows.findIndex((e) => e.path === selected);
  const view = useRowWindow({
    count: rows.length,
    scrollElement: () => tableRef.current?.parentElement ?? null,
    header: RESULT_HEADER_HEIGHT,
  });
  const menu = useEntryMenu((event) => rows[view.indexAt(event)] ?? null);
  const showInFolder = (entry: FolderEntry) =>
    actions.showInFolder(folderOf(entry), entry.path);

  // The same keys as the folder table, on every row of the results.
  const onKeyDown = useTableKeys({
    count: rows.length,
    selected: selectedIndex,
    nameAt: (index) => rows[index].name,
    pageSize: () => 10,
    select: (index) => {
      setSelected(rows[index].path);
      view.show(index);
    },
    activate: (index) => openEntry(actions, rows[index]),
    remove: diskActions ? (index) => actions.trash(rows[index]) : undefined,
    openMenu: (index) => {
      const at = view.menuPoint(index);
      if (at && bodyRef.current) menu.openAt(bodyRef.current, rows[index], at);
    },
  });

  return (
    <table
      ref={tableRef}
      role="grid"
      tabIndex={0}
      aria-label={t("find.results")}
      aria-rowcount={rows.length + 1}
      aria-activedescendant={
        view.drawn(selectedIndex) ? `find-row-${selectedIndex}` : undefined
      }
      onKeyDown={onKeyDown}
      className="w-full table-fixed text-sm outline-none focus-visible:ring-2 focus-visible:ring-ring/50 focus-visible:ring-inset"
      data-slot="find-results"
    >
      <ResultHeader sort={sort} sortBy={sortBy} />
      <EntryMenu
        menu={menu}
        actions={actions}
        diskActions={diskActions}
        showInFolder={showInFolder}
      >
        <WindowedRows window={view} ref={bodyRef}>
          {view.indices.map((index) => {
            const entry = rows[index];
            return (
              <ResultRow
                key={entry.path}
                entry={entry}
                index={index}
                selected={entry.path === selected}
                leafFolders={leafFolders}
                actions={actions}
                onSelect={() => setSelected(entry.path)}
                onShowInFolder={() => showInFolder(entry)}
              />
            );
          })}
        </WindowedRows>
      </EntryMenu>
    </table>
  );
}
