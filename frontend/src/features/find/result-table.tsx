import * as ContextMenu from "@radix-ui/react-context-menu";
import { observeElementRect, useVirtualizer } from "@tanstack/react-virtual";
import { useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Icon } from "@/components/ui/icon";
import { InertPage } from "@/components/ui/inert-page";
import { usePlatformLabels } from "@/components/use-platform-labels";
import { useTableKeys } from "@/components/use-table-keys";
import { cn } from "@/lib/cn";
import { formatPercent, formatSize } from "@/lib/format";
import type { FolderEntry } from "@/lib/types";

export interface ResultActions {
  onNavigate: (path: string) => void;
  onOpenFile: (path: string) => void;
  onOpenInFinder: (path: string) => void;
  onCopyPath: (path: string) => void;
  onDelete: (entry: FolderEntry) => void;
  /** Shows the folder at `folder`, where the row's entry at `path` lives, with it selected. */
  onShowInFolder: (folder: string, path: string) => void;
}

const menuItemClass =
  "relative flex cursor-default items-center rounded-sm px-2 py-1.5 text-sm outline-none select-none data-[disabled]:pointer-events-none data-[disabled]:opacity-50 data-[highlighted]:bg-accent data-[highlighted]:text-accent-foreground";

// Every row has this height, so that the body can be drawn as a window over the rows.
const ROW_HEIGHT = 33;
// The sticky header above the rows.
const HEADER_HEIGHT = 29;
// Rows drawn beyond each edge of the visible part: a fast wheel turn shows no blank band.
const OVERSCAN = 12;
// Until the scrolled area has a size of its own (and in jsdom, which lays nothing out), the
// rows of a window this size are drawn.
const INITIAL_RECT = { width: 1024, height: 800 };

/** A column the rows can be ordered by, and which way. */
export type ResultSortKey = "name" | "where" | "size" | "share";
export interface ResultSort {
  key: ResultSortKey;
  direction: "asc" | "desc";
}

const SORT_COLUMNS: {
  key: ResultSortKey;
  title: "table.name" | "find.where" | "table.size" | "find.share";
  className: string;
}[] = [
  { key: "name", title: "table.name", className: "text-left" },
  { key: "where", title: "find.where", className: "text-left" },
  { key: "size", title: "table.size", className: "w-28 text-right" },
  { key: "share", title: "find.share", className: "w-32 text-right" },
];

/**
 * The rows in the order asked for; null keeps the order they were found in. Names and folders
 * compare as words (numbers by value, case and accents aside), in the page's language; ties
 * keep the order found.
 */
export function sortRows(
  rows: readonly FolderEntry[],
  sort: ResultSort | null,
  language = "en",
): FolderEntry[] {
  if (sort === null) return rows.slice();
  const collator = new Intl.Collator(language, {
    numeric: true,
    sensitivity: "base",
  });
  const compare: (a: FolderEntry, b: FolderEntry) => number =
    sort.key === "name"
      ? (a, b) => collator.compare(a.name, b.name)
      : sort.key === "where"
        ? (a, b) =>
            collator.compare(folderOf(a), folderOf(b)) ||
            collator.compare(a.name, b.name)
        : sort.key === "size"
          ? (a, b) => a.size - b.size
          : (a, b) => a.pctParent - b.pctParent;
  const sign = sort.direction === "asc" ? 1 : -1;
  return rows.slice().sort((a, b) => sign * compare(a, b));
}

/**
 * The bytes the rows hold together, each byte once: a row inside a folder that is itself a
 * row is counted in that folder already.
 */
export function matchedSize(rows: readonly FolderEntry[]): number {
  const folders = new Set(rows.filter((e) => e.isDir).map((e) => e.path));
  let total = 0;
  for (const entry of rows) {
    let inside = false;
    for (
      let at = entry.path.lastIndexOf("/");
      at >= 0 && !inside;
      at = at > 0 ? entry.path.lastIndexOf("/", at - 1) : -1
    ) {
      const parent = at === 0 ? "/" : entry.path.slice(0, at);
      inside = parent !== entry.path && folders.has(parent);
    }
    if (!inside) total += entry.size;
  }
  return total;
}

/** Where an entry lives: its path without its own name. */
export function folderOf(entry: FolderEntry): string {
  const cut = entry.path.length - entry.name.length - 1;
  return cut > 0 && entry.path.endsWith(entry.name)
    ? entry.path.slice(0, cut)
    : "/";
}

/**
 * Rows found below a folder: name, where it is, size and share of the volume, with the
 * table's menu (open, show in the file manager, copy path, move to Trash) and "show in folder".
 * One menu serves every row, as in the folder table.
 *
 * Only the rows in view (and a few around them) are in the document, as in the folder table:
 * ten thousand rows of a search, drawn whole again for each batch that streams in, held the
 * page for seconds. The rows scroll within the element that holds the table.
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
  const labels = usePlatformLabels();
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
  const [menuEntry, setMenuEntry] = useState<FolderEntry | null>(null);
  const [selected, setSelected] = useState<string | null>(null);
  const tableRef = useRef<HTMLTableElement>(null);
  const bodyRef = useRef<HTMLTableSectionElement>(null);
  // The row whose menu the keyboard asked for; taken by the menu's opening event.
  const menuFromKeys = useRef<FolderEntry | null>(null);
  const selectedIndex =
    selected === null ? -1 : rows.findIndex((e) => e.path === selected);
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => tableRef.current?.parentElement ?? null,
    estimateSize: () => ROW_HEIGHT,
    overscan: OVERSCAN,
    initialRect: INITIAL_RECT,
    observeElementRect: (instance, changed) =>
      observeElementRect(instance, (rect) =>
        changed(rect.height > 0 ? rect : INITIAL_RECT),
      ),
    scrollMargin: HEADER_HEIGHT,
    scrollPaddingStart: HEADER_HEIGHT,
  });
  const items = virtualizer.getVirtualItems();
  const before = items.length > 0 ? items[0].start - HEADER_HEIGHT : 0;
  const after =
    items.length > 0
      ? virtualizer.getTotalSize() -
        (items[items.length - 1].end - HEADER_HEIGHT)
      : 0;
  const rowElement = (index: number) =>
    tableRef.current?.querySelector<HTMLElement>(`tr[data-row="${index}"]`);

  // The same keys as the folder table, on every row of the results.
  const onKeyDown = useTableKeys({
    count: rows.length,
    selected: selectedIndex,
    nameAt: (index) => rows[index].name,
    pageSize: () => 10,
    select: (index) => {
      setSelected(rows[index].path);
      virtualizer.scrollToIndex(index, { align: "auto" });
    },
    activate: (index) =>
      rows[index].isDir
        ? actions.onNavigate(rows[index].path)
        : actions.onOpenFile(rows[index].path),
    remove: diskActions ? (index) => actions.onDelete(rows[index]) : undefined,
    openMenu: (index) => {
      const row = rowElement(index);
      if (!row || !bodyRef.current) return;
      const box = row.getBoundingClientRect();
      menuFromKeys.current = rows[index];
      bodyRef.current.dispatchEvent(
        new MouseEvent("contextmenu", {
          bubbles: true,
          cancelable: true,
          clientX: box.left + 40,
          clientY: box.top + box.height / 2,
        }),
      );
    },
  });

  const rowOf = (target: EventTarget | null) => {
    const el =
      target instanceof Element ? target.closest("tr[data-row]") : null;
    return el ? rows[Number(el.getAttribute("data-row"))] : undefined;
  };

  return (
    <table
      ref={tableRef}
      role="grid"
      tabIndex={0}
      aria-label={t("find.results")}
      aria-rowcount={rows.length + 1}
      aria-activedescendant={
        items.some((item) => item.index === selectedIndex)
          ? `find-row-${selectedIndex}`
          : undefined
      }
      onKeyDown={onKeyDown}
      className="w-full table-fixed text-sm outline-none focus-visible:ring-2 focus-visible:ring-ring/50 focus-visible:ring-inset"
      data-slot="find-results"
    >
      <thead className="sticky top-0 bg-background text-xs text-muted-foreground">
        <tr className="border-b" aria-rowindex={1}>
          {SORT_COLUMNS.map((col) => (
            <th
              key={col.key}
              aria-sort={
                sort?.key === col.key
                  ? sort.direction === "asc"
                    ? "ascending"
                    : "descending"
                  : undefined
              }
              className={cn("p-0 font-medium", col.className)}
            >
              <button
                type="button"
                data-sort={col.key}
                title={t("find.sortBy", { column: t(col.title) })}
                onClick={() => sortBy(col.key)}
                className={cn(
                  "flex w-full cursor-pointer items-center gap-1 px-3 py-1.5 font-medium whitespace-nowrap outline-none select-none hover:bg-accent/50 focus-visible:ring-2 focus-visible:ring-ring focus-visible:ring-inset",
                  col.className.includes("text-right") && "justify-end",
                )}
              >
                {t(col.title)}
                <Icon
                  name={
                    sort?.key !== col.key
                      ? "arrow-up-down"
                      : sort.direction === "asc"
                        ? "arrow-up"
                        : "arrow-down"
                  }
                  className={cn(
                    "size-3 shrink-0",
                    sort?.key !== col.key && "opacity-40",
                  )}
                />
              </button>
            </th>
          ))}
          <th className="w-14" />
        </tr>
      </thead>
      <ContextMenu.Root onOpenChange={(open) => !open && setMenuEntry(null)}>
        <ContextMenu.Trigger
          asChild
          onContextMenu={(e) => {
            setMenuEntry(menuFromKeys.current ?? rowOf(e.target) ?? null);
            menuFromKeys.current = null;
          }}
        >
          <tbody ref={bodyRef}>
            {before > 0 && <tr aria-hidden="true" style={{ height: before }} />}
            {items.map(({ index: i }) => {
              const entry = rows[i];
              return (
                <tr
                  key={entry.path}
                  id={`find-row-${i}`}
                  aria-rowindex={i + 2}
                  aria-selected={entry.path === selected}
                  data-row={i}
                  style={{ height: ROW_HEIGHT }}
                  data-state={entry.path === selected ? "selected" : undefined}
                  onClick={() => setSelected(entry.path)}
                  onDoubleClick={() =>
                    entry.isDir
                      ? actions.onNavigate(entry.path)
                      : actions.onOpenFile(entry.path)
                  }
                  className={cn(
                    "cursor-pointer border-b border-border/50 hover:bg-accent/30",
                    entry.path === selected &&
                      "bg-accent/50 hover:bg-accent/50",
                  )}
                >
                  <td className="px-3 py-1.5">
                    <div className="flex min-w-0 items-center gap-2">
                      <Icon
                        name={
                          entry.isRestricted
                            ? "folder-lock"
                            : entry.isDir
                              ? "folder"
                              : "file"
                        }
                        className={cn(
                          "size-4 shrink-0",
                          entry.isDir
                            ? "text-blue-500"
                            : "text-muted-foreground",
                        )}
                      />
                      <span className="truncate">{entry.name}</span>
                      {leafFolders && (
                        <span className="shrink-0 text-xs text-muted-foreground">
                          {t("find.fileCount", { count: entry.itemCount })}
                        </span>
                      )}
                    </div>
                  </td>
                  <td
                    className="px-3 py-1.5 text-xs text-muted-foreground"
                    title={entry.path}
                  >
                    {/* Cut at the start: the deepest folders tell rows apart. */}
                    <div className="truncate text-left" dir="rtl">
                      <bdi dir="ltr">{folderOf(entry)}</bdi>
                    </div>
                  </td>
                  <td className="px-3 py-1.5 text-right text-muted-foreground tabular-nums">
                    {formatSize(entry.size)}
                  </td>
                  <td className="px-3 py-1.5 text-right text-xs text-muted-foreground tabular-nums">
                    {formatPercent(entry.pctParent)}
                  </td>
                  {/* Clear of the window's overlay scroll bar, which takes the clicks
                      near the edge. */}
                  <td className="py-1 pr-5 pl-1 text-right">
                    <button
                      type="button"
                      title={t("find.showInFolder")}
                      aria-label={t("find.showInFolder")}
                      data-slot="show-in-folder"
                      onClick={(e) => {
                        e.stopPropagation();
                        actions.onShowInFolder(folderOf(entry), entry.path);
                      }}
                      className="rounded-sm p-1 text-muted-foreground hover:bg-accent hover:text-foreground"
                    >
                      <Icon name="folder" className="size-3.5" />
                    </button>
                  </td>
                </tr>
              );
            })}
            {after > 0 && <tr aria-hidden="true" style={{ height: after }} />}
          </tbody>
        </ContextMenu.Trigger>
        <ContextMenu.Portal>
          <ContextMenu.Content className="z-50 min-w-32 overflow-hidden rounded-md border bg-background p-1 text-foreground shadow-md">
            <InertPage />
            {menuEntry && (
              <>
                {!menuEntry.isRestricted && (
                  <ContextMenu.Item
                    className={menuItemClass}
                    disabled={!menuEntry.isDir && !diskActions}
                    onSelect={() =>
                      menuEntry.isDir
                        ? actions.onNavigate(menuEntry.path)
                        : actions.onOpenFile(menuEntry.path)
                    }
                  >
                    {t("contextMenu.open")}
                  </ContextMenu.Item>
                )}
                <ContextMenu.Item
                  className={menuItemClass}
                  onSelect={() =>
                    actions.onShowInFolder(folderOf(menuEntry), menuEntry.path)
                  }
                >
                  {t("find.showInFolder")}
                </ContextMenu.Item>
                <ContextMenu.Item
                  className={menuItemClass}
                  disabled={!diskActions}
                  onSelect={() => actions.onOpenInFinder(menuEntry.path)}
                >
                  {labels.showInFileManager}
                </ContextMenu.Item>
                <ContextMenu.Item
                  className={menuItemClass}
                  onSelect={() => actions.onCopyPath(menuEntry.path)}
                >
                  {t("contextMenu.copyPath")}
                </ContextMenu.Item>
                <ContextMenu.Separator className="-mx-1 my-1 h-px bg-border" />
                <ContextMenu.Item
                  className={cn(
                    menuItemClass,
                    "text-destructive data-[highlighted]:text-destructive",
                  )}
                  disabled={!diskActions}
                  onSelect={() => actions.onDelete(menuEntry)}
                >
                  {labels.moveToTrash}
                </ContextMenu.Item>
              </>
            )}
          </ContextMenu.Content>
        </ContextMenu.Portal>
      </ContextMenu.Root>
    </table>
  );
}
