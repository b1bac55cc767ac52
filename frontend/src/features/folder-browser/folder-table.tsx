import * as ContextMenu from "@radix-ui/react-context-menu";
import { observeElementRect, useVirtualizer } from "@tanstack/react-virtual";
import type * as React from "react";
import {
  memo,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
} from "react";
import { useTranslation } from "react-i18next";
import { CutText } from "@/components/ui/cut-text";
import { Glyph } from "@/components/ui/glyph";
import { InertPage } from "@/components/ui/inert-page";
import { cn } from "@/lib/cn";
import {
  formatCount,
  formatDate,
  formatPercent,
  formatSize,
} from "@/lib/format";
import type { FolderEntry } from "@/lib/types";
import {
  SortIndicator,
  type SortDirection,
  type SortKey,
} from "./sort-indicator";
import { sortEntries } from "./sort-entries";
import { childOnTheWay, offsetToShow } from "@/components/table-keys";
import { UnreadableMark } from "./unreadable-mark";
import { EntryMarks, hasEntryMark } from "./entry-marks";
import { useTableKeys } from "@/components/use-table-keys";
import { usePlatformLabels } from "@/components/use-platform-labels";
import { lastName, type Selection } from "./use-selection";
import { isCompared } from "@/lib/changes";
import { CHANGE_COLUMN, ChangeCell, GONE_ROW } from "./change-cell";

export interface FolderTableProps {
  entries: FolderEntry[];
  /**
   * The folder these entries belong to. A double click whose first click changed the folder
   * never acts on the row that then lies under the pointer.
   */
  folderPath?: string | null;
  /** The table's accessible name: says whose contents these are. */
  label?: string;
  /**
   * Names the place in the browsing history these entries are shown for; the table starts at
   * the offset `scrollMemory` holds for it, else at the top, and records its offset there.
   */
  scrollKey?: string | null;
  scrollMemory?: Map<string, number>;
  /** False: the row menu shows open, reveal and Trash disabled (an imported scan). */
  diskActions?: boolean;
  onNavigate: (path: string) => void;
  onOpenFile: (path: string) => void;
  onOpenInFinder: (path: string) => void;
  onCopyPath: (path: string) => void;
  onDelete: (entry: FolderEntry) => void;
  /**
   * The rows selected with Ctrl/Cmd+click and Shift+click. Move to Trash (menu or Delete key)
   * on a selected row acts on all of them, through `onDeleteMany`.
   */
  selection?: Selection;
  onDeleteMany?: (entries: FolderEntry[]) => void;
  /** Offered in a folder row's menu; off while `rescanDisabled` (a scan runs). */
  onRescanFolder?: (entry: FolderEntry) => void;
  rescanDisabled?: boolean;
  /** Backspace and Alt+Left. */
  onBack?: () => void;
  /** Alt+Right. */
  onForward?: () => void;
  /**
   * Why the folder shown could not be read, as the system said it: an unreadable folder has
   * no entries, and must not pass for an empty one. Empty or absent: the folder was read.
   */
  unreadableReason?: string | null;
}

/** Every row has this height, so that the body can be drawn as a window over the rows. */
export const ROW_HEIGHT = 33;
// The sticky header above the rows, which the scrolled rows pass under.
const HEADER_HEIGHT = 37;
// Rows drawn beyond each edge of the visible part: a fast wheel turn shows no blank band.
const OVERSCAN = 12;
// A new folder first draws only what is in view, and the margin a frame later, so its rows
// reach the screen sooner.
const FIRST_OVERSCAN = 0;
// Until the body has a size of its own (and in jsdom, which lays nothing out), the rows of a
// window this size are drawn.
const INITIAL_RECT = { width: 1024, height: 800 };
// Where a menu opened from the keyboard is anchored: over the selected row's name, just after
// its icon, and halfway down the row.
const MENU_X = 40;

const columns: {
  key: SortKey;
  title:
    | "table.name"
    | "table.size"
    | "table.pctParent"
    | "table.items"
    | "table.modified"
    | "change.column";
  className: string;
}[] = [
  { key: "name", title: "table.name", className: "text-left" },
  { key: "size", title: "table.size", className: "w-28 text-right" },
  { key: "pctParent", title: "table.pctParent", className: "w-40 text-right" },
  { key: "itemCount", title: "table.items", className: "w-28 text-right" },
  { key: "modTime", title: "table.modified", className: "w-28 text-right" },
];

function shareColour(pct: number): string {
  if (pct > 50) return "bg-red-400";
  if (pct > 20) return "bg-yellow-400";
  return "bg-blue-400";
}

const menuItemClass =
  "relative flex cursor-default items-center rounded-sm px-2 py-1.5 text-sm outline-none select-none data-[disabled]:pointer-events-none data-[disabled]:opacity-50 data-[highlighted]:bg-accent data-[highlighted]:text-accent-foreground";

/**
 * The current folder's entries, sortable by every column, with a menu on each row.
 *
 * Only the rows in view (and a few around them) are in the document: a folder of 100,000
 * entries would otherwise cost the engine seconds of style and layout on every change. Every
 * row stays reachable: by scrolling (the body keeps the full height), by the keyboard (see
 * useTableKeys: the selection moves and stays in view, Enter opens, Delete and the menu keys
 * act on the selected row) and by a screen reader (a grid that announces its full row count,
 * each row its index, and the selected row as its active descendant, so the focus itself never
 * has to sit on a row that scrolling may take out of the document).
 */
// Drawn again only when its own props change: a live scan redraws the page around it several
// times a second, and the folder on screen rarely changes with each tick.
export const FolderTable = memo(function FolderTable({
  entries,
  folderPath = null,
  label,
  scrollKey = null,
  scrollMemory,
  diskActions = true,
  onNavigate,
  onOpenFile,
  onOpenInFinder,
  onCopyPath,
  onDelete,
  selection,
  onDeleteMany,
  onRescanFolder,
  rescanDisabled = false,
  onBack,
  onForward,
  unreadableReason = null,
}: FolderTableProps) {
  const { t } = useTranslation();
  const labels = usePlatformLabels();
  const [sortKey, setSortKey] = useState<SortKey>("size");
  const [sortDirection, setSortDirection] = useState<SortDirection>("desc");
  // The row the keyboard acts on, by name: it belongs to the folder on screen, whose names
  // are plain strings (its paths are built, and comparing them costs far more).
  const [selectedName, setSelectedName] = useState<string | null>(() =>
    selection?.arrival ? lastName(selection.arrival) : null,
  );
  // The row whose menu is open. One menu serves the whole table: a menu per row would put
  // tens of thousands of menu roots on the page for a large folder.
  const [menuEntry, setMenuEntry] = useState<FolderEntry | null>(null);
  const scrollRef = useRef<HTMLDivElement>(null);
  const bodyRef = useRef<HTMLTableSectionElement>(null);
  // The row whose menu the keyboard asked for; taken by the menu's opening event.
  const menuFromKeys = useRef<FolderEntry | null>(null);
  // Set when the sort changes: the selected row, wherever it lands, is brought into view.
  const revealAfterSort = useRef(false);
  // Stepping back or up out of a folder selects that folder among its parent's rows, so that
  // the keyboard carries on from where the user was; a folder shown for one of its entries
  // (a search result's) selects that entry.
  const [lastFolder, setLastFolder] = useState(folderPath);
  if (lastFolder !== folderPath) {
    setLastFolder(folderPath);
    const left = selection?.arrival ?? childOnTheWay(folderPath, lastFolder);
    setSelectedName(left === null ? null : lastName(left));
  }
  // The folder and row of the last single click, to tell a double click on one row from two
  // clicks on two folders' rows.
  const firstClick = useRef<{ folder: string | null; path: string } | null>(
    null,
  );

  // Compared with an earlier scan: the Change column shows after Size (see change-cell).
  const compared = isCompared(entries);
  const shownColumns = compared
    ? [...columns.slice(0, 2), CHANGE_COLUMN, ...columns.slice(2)]
    : columns;
  const key = !compared && sortKey === "change" ? "size" : sortKey;
  const rows = useMemo(
    () => sortEntries(entries, key, sortDirection),
    [entries, key, sortDirection],
  );
  // Where the selected row was when it was chosen: a click or a key knows it, and checking it
  // spares a walk through every row for each selection in a large folder.
  const selectedAt = useRef(-1);
  const selectedIndex = useMemo(() => {
    if (selectedName === null) return -1;
    const at = selectedAt.current;
    if (rows[at]?.name === selectedName) return at;
    return rows.findIndex((entry) => entry.name === selectedName);
  }, [rows, selectedName]);
  const choose = (index: number) => {
    selectedAt.current = index;
    setSelectedName(rows[index].name);
  };

  const [margin, setMargin] = useState({ folder: folderPath, rows: OVERSCAN });
  let overscan = margin.rows;
  if (margin.folder !== folderPath) {
    overscan = FIRST_OVERSCAN;
    setMargin({ folder: folderPath, rows: FIRST_OVERSCAN });
  }
  useEffect(() => {
    if (margin.rows === OVERSCAN) return;
    // Drawn with the frame after the one that shows the new folder's rows. As a task queued
    // behind that first frame it would run before whatever else waited for the frame to end
    // (WebKitGTK runs its timers first).
    let frame = requestAnimationFrame(() => {
      frame = requestAnimationFrame(() =>
        setMargin((m) => ({ ...m, rows: OVERSCAN })),
      );
    });
    return () => cancelAnimationFrame(frame);
  }, [margin]);

  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => ROW_HEIGHT,
    overscan,
    initialRect: INITIAL_RECT,
    observeElementRect: (instance, changed) =>
      observeElementRect(instance, (rect) =>
        changed(rect.height > 0 ? rect : INITIAL_RECT),
      ),
    // The rows start below the header, which stays over the top of the scrolled area.
    scrollMargin: HEADER_HEIGHT,
    scrollPaddingStart: HEADER_HEIGHT,
  });

  // A new place in the history starts where the user left it, or at the top.
  const restoredKey = useRef<string | null>(null);
  const reveal = (index: number) => {
    const el = scrollRef.current;
    if (!el || index < 0) return;
    const top = offsetToShow(
      index,
      ROW_HEIGHT,
      HEADER_HEIGHT,
      el.scrollTop,
      el.clientHeight,
    );
    // Set on the element itself: the window follows from its scroll event.
    if (top !== null) el.scrollTop = top;
  };
  useLayoutEffect(() => {
    // While the entries shown are not those of the current place (its listing is on its
    // way), nothing is recorded, and the place is restored once they are.
    if (scrollKey === null) {
      restoredKey.current = null;
      return;
    }
    if (restoredKey.current === scrollKey) return;
    restoredKey.current = scrollKey;
    const offset = scrollMemory?.get(scrollKey) ?? 0;
    const el = scrollRef.current;
    // Set on the element itself: the window follows from its scroll event.
    if (el && el.scrollTop !== offset) el.scrollTop = offset;
    // The folder just left, selected again after a step back, is shown too.
    reveal(selectedIndex);
    // Only a new place restores; the guard above keeps every other change out.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [scrollKey, scrollMemory, rows.length]);

  useLayoutEffect(() => {
    if (!revealAfterSort.current) return;
    revealAfterSort.current = false;
    reveal(selectedIndex);
  });

  const onScroll = (event: React.UIEvent<HTMLDivElement>) => {
    if (scrollKey !== null && restoredKey.current === scrollKey) {
      scrollMemory?.set(scrollKey, event.currentTarget.scrollTop);
    }
  };

  const sortBy = (key: SortKey) => {
    revealAfterSort.current = true;
    if (key === sortKey) {
      setSortDirection((d) => (d === "asc" ? "desc" : "asc"));
    } else {
      setSortKey(key);
      setSortDirection(key === "name" ? "asc" : "desc");
    }
  };

  const indexAt = (event: React.SyntheticEvent): number => {
    const tr = (event.target as Element).closest?.("tr[data-row]");
    const index = Number(tr?.getAttribute("data-row"));
    return tr && Number.isInteger(index) && index < rows.length ? index : -1;
  };
  const rowAt = (event: React.SyntheticEvent): FolderEntry | undefined =>
    rows[indexAt(event)];

  // Remember the row under the pointer before the menu opens: on a right click, and at the
  // start of a touch or pen press (the menu itself opens after 700 ms without moving).
  const takeMenuRow = (event: React.SyntheticEvent) => {
    const entry = menuFromKeys.current ?? rowAt(event);
    menuFromKeys.current = null;
    if (entry) setMenuEntry(entry);
    else event.preventDefault();
  };

  // The menu opens on a context-menu event over the rows, as from a right click, placed over
  // the selected row (brought into view first).
  const openMenuAt = (index: number) => {
    const el = scrollRef.current;
    const body = bodyRef.current;
    if (!el || !body || index < 0) return;
    reveal(index);
    const box = el.getBoundingClientRect();
    const y =
      box.top +
      HEADER_HEIGHT +
      index * ROW_HEIGHT -
      el.scrollTop +
      ROW_HEIGHT / 2;
    menuFromKeys.current = rows[index];
    body.dispatchEvent(
      new MouseEvent("contextmenu", {
        bubbles: true,
        cancelable: true,
        clientX: box.left + MENU_X,
        clientY: Math.min(Math.max(y, box.top), box.bottom),
      }),
    );
  };

  const activate = (entry: FolderEntry) => {
    if (entry.isGone) return;
    if (entry.isDir) {
      if (!entry.isRestricted) onNavigate(entry.path);
    } else {
      onOpenFile(entry.path);
    }
  };

  // What Move to Trash on `entry` acts on: the whole selection when the row is part of it.
  const trash = (entry: FolderEntry) => {
    const chosen = selection?.entries ?? [];
    if (onDeleteMany && chosen.length > 1 && selection?.paths.has(entry.path))
      onDeleteMany(chosen);
    else onDelete(entry);
  };

  const onClick = (event: React.MouseEvent) => {
    const index = indexAt(event);
    if (index < 0) return;
    const entry = rows[index];
    const toggle = event.ctrlKey || event.metaKey;
    if (toggle || event.shiftKey) {
      // Selecting more rows never opens one.
      selection?.select(entry, { toggle, range: event.shiftKey }, rows);
      choose(index);
      firstClick.current = null;
      return;
    }
    // The later clicks of a double click act only in the folder where the first one landed:
    // after the first click entered a folder, the row now under the pointer is a stranger.
    if (event.detail > 1 && firstClick.current?.folder !== folderPath) return;
    if (event.detail <= 1) {
      firstClick.current = { folder: folderPath, path: entry.path };
    }
    // Entering a folder draws nothing in the folder being left: the listing is on its way,
    // and the page's time goes to the folder ahead (stepping back selects this row again).
    if (entry.isDir && !entry.isRestricted && !entry.isGone) {
      onNavigate(entry.path);
      return;
    }
    if (event.detail <= 1) selection?.select(entry, {}, rows);
    choose(index);
  };

  const onDoubleClick = (event: React.MouseEvent) => {
    const entry = rowAt(event);
    const first = firstClick.current;
    if (!entry || entry.isDir || !first) return;
    if (first.folder !== folderPath || first.path !== entry.path) return;
    onOpenFile(entry.path);
  };

  const onKeyDown = useTableKeys({
    count: rows.length,
    selected: selectedIndex,
    nameAt: (index) => rows[index].name,
    pageSize: () =>
      Math.max(
        1,
        Math.floor(
          ((scrollRef.current?.clientHeight ?? 0) - HEADER_HEIGHT) / ROW_HEIGHT,
        ) - 1,
      ),
    select: (index) => {
      choose(index);
      selection?.select(rows[index], {}, rows);
      reveal(index);
    },
    activate: (index) => activate(rows[index]),
    // The selection when there is one of several rows, else the selected row.
    remove: diskActions
      ? (index) => {
          const chosen = selection?.entries ?? [];
          if (chosen.length > 1 && onDeleteMany) onDeleteMany(chosen);
          else onDelete(rows[index]);
        }
      : undefined,
    openMenu: openMenuAt,
    back: onBack,
    forward: onForward,
  });

  // The context-menu key of some systems reaches the page as a context-menu event on the
  // focused table itself, with no row under it: it means the selected row.
  const onTableContextMenu = (event: React.MouseEvent) => {
    if (event.target !== event.currentTarget) return;
    event.preventDefault();
    openMenuAt(selectedIndex);
  };

  const items = virtualizer.getVirtualItems();
  const before = items.length > 0 ? items[0].start - HEADER_HEIGHT : 0;
  const after =
    items.length > 0
      ? virtualizer.getTotalSize() -
        (items[items.length - 1].end - HEADER_HEIGHT)
      : 0;
  // A short folder keeps hidden spare rows up to a screenful and its margin: the larger
  // folder opened next fills rows already made instead of making its first screen afresh.
  const capacity =
    Math.ceil(
      (virtualizer.scrollRect?.height ?? INITIAL_RECT.height) / ROW_HEIGHT,
    ) + OVERSCAN;
  const spares: number[] = [];
  for (let i = rows.length; i < capacity; i++) spares.push(i);
  const restrictedText = t("table.restricted");
  const activeRow =
    selectedIndex >= 0 ? `folder-row-${selectedIndex}` : undefined;

  const empty = rows.length === 0;

  // One focusable element whatever the folder holds: entering an empty folder must not drop
  // the focus (and with it Backspace) on the floor.
  return (
    <div
      ref={scrollRef}
      onScroll={onScroll}
      onKeyDown={onKeyDown}
      onContextMenu={onTableContextMenu}
      tabIndex={0}
      role={empty ? "group" : "grid"}
      aria-label={label}
      aria-rowcount={empty ? undefined : rows.length + 1}
      aria-activedescendant={
        items.some((item) => item.index === selectedIndex)
          ? activeRow
          : undefined
      }
      data-slot="folder-table"
      className={cn(
        "min-h-0 flex-1 overflow-auto outline-none focus-visible:ring-2 focus-visible:ring-ring/50 focus-visible:ring-inset",
        empty &&
          "flex items-center justify-center text-sm text-muted-foreground",
      )}
    >
      {empty ? (
        unreadableReason ? (
          <div data-slot="folder-unreadable" className="text-center">
            <p className="font-medium text-foreground">
              {t("table.unreadable")}
            </p>
            <p>{t("table.unreadableReason", { reason: unreadableReason })}</p>
          </div>
        ) : (
          t("table.empty")
        )
      ) : (
        <table
          role="presentation"
          className="w-full min-w-[40rem] table-fixed border-collapse text-sm"
        >
          <thead role="rowgroup" className="sticky top-0 z-10 bg-background">
            <tr role="row" aria-rowindex={1}>
              {shownColumns.map((col) => (
                <th
                  key={col.key}
                  role="columnheader"
                  scope="col"
                  aria-sort={
                    col.key === key
                      ? sortDirection === "asc"
                        ? "ascending"
                        : "descending"
                      : undefined
                  }
                  onClick={() => sortBy(col.key)}
                  className={cn(
                    "border-b bg-background p-0 font-medium select-none hover:bg-accent/50",
                    col.className,
                  )}
                >
                  {/* A button, so that Tab reaches every column; Enter or Space clicks it, and
                    the click sorts in the cell, as a click anywhere in the cell does. */}
                  <button
                    type="button"
                    className={cn(
                      "flex w-full cursor-pointer items-center gap-1 px-3 py-2 font-medium outline-none focus-visible:ring-2 focus-visible:ring-ring focus-visible:ring-inset",
                      col.key !== "name" && "justify-end",
                    )}
                  >
                    {t(col.title)}{" "}
                    <SortIndicator
                      column={col.key}
                      sortKey={key}
                      sortDirection={sortDirection}
                    />
                  </button>
                </th>
              ))}
            </tr>
          </thead>
          <ContextMenu.Root
            onOpenChange={(open) => {
              if (!open) setMenuEntry(null);
            }}
          >
            <ContextMenu.Trigger
              asChild
              onContextMenu={takeMenuRow}
              onPointerDown={(event) => {
                if (event.pointerType !== "mouse") takeMenuRow(event);
              }}
            >
              <tbody
                ref={bodyRef}
                role="rowgroup"
                onClick={onClick}
                onDoubleClick={onDoubleClick}
                onMouseDown={(event) => {
                  // Shift+click extends the selection of rows, not of text.
                  if (event.shiftKey) event.preventDefault();
                }}
              >
                {before > 0 && (
                  <tr aria-hidden="true" style={{ height: before }} />
                )}
                {[
                  // Keyed by position: a new folder, a sort or a scan tick writes new
                  // figures into the rows already drawn, which costs the engine far less
                  // than rows made afresh.
                  ...items.map((item) => {
                    const entry = rows[item.index];
                    return (
                      <Row
                        key={item.index}
                        entry={entry}
                        index={item.index}
                        selected={
                          item.index === selectedIndex ||
                          (selection !== undefined &&
                            selection.paths.size > 0 &&
                            selection.paths.has(entry.path))
                        }
                        restrictedText={restrictedText}
                        compared={compared}
                      />
                    );
                  }),
                  // In the same list, so that the rows of the next folder take their places.
                  ...spares.map((index) => (
                    <Row
                      key={index}
                      entry={null}
                      index={index}
                      selected={false}
                      restrictedText={restrictedText}
                      compared={compared}
                    />
                  )),
                ]}
                {after > 0 && (
                  <tr aria-hidden="true" style={{ height: after }} />
                )}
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
                        disabled={
                          menuEntry.isGone || (!menuEntry.isDir && !diskActions)
                        }
                        onSelect={() =>
                          menuEntry.isDir
                            ? onNavigate(menuEntry.path)
                            : onOpenFile(menuEntry.path)
                        }
                      >
                        {t("contextMenu.open")}
                      </ContextMenu.Item>
                    )}
                    <ContextMenu.Item
                      className={menuItemClass}
                      disabled={!diskActions || menuEntry.isGone}
                      onSelect={() => onOpenInFinder(menuEntry.path)}
                    >
                      {labels.showInFileManager}
                    </ContextMenu.Item>
                    <ContextMenu.Item
                      className={menuItemClass}
                      onSelect={() => onCopyPath(menuEntry.path)}
                    >
                      {t("contextMenu.copyPath")}
                    </ContextMenu.Item>
                    {onRescanFolder &&
                      menuEntry.isDir &&
                      !menuEntry.isRestricted && (
                        <ContextMenu.Item
                          className={menuItemClass}
                          disabled={
                            !diskActions || rescanDisabled || menuEntry.isGone
                          }
                          onSelect={() => onRescanFolder(menuEntry)}
                        >
                          {t("contextMenu.rescanFolder")}
                        </ContextMenu.Item>
                      )}
                    <ContextMenu.Separator className="-mx-1 my-1 h-px bg-border" />
                    <ContextMenu.Item
                      className={cn(
                        menuItemClass,
                        "text-destructive data-[highlighted]:text-destructive",
                      )}
                      disabled={!diskActions || menuEntry.isGone}
                      onSelect={() => trash(menuEntry)}
                    >
                      {labels.moveToTrash}
                    </ContextMenu.Item>
                  </>
                )}
              </ContextMenu.Content>
            </ContextMenu.Portal>
          </ContextMenu.Root>
        </table>
      )}
    </div>
  );
});

interface RowProps {
  /** Null: a spare row, hidden until an entry is drawn into it. */
  entry: FolderEntry | null;
  index: number;
  selected: boolean;
  restrictedText: string;
  /** The Change column is shown. */
  compared?: boolean;
}

// A live scan sends new entry objects on every tick; a row is drawn again only when a figure
// it shows changed.
function sameRow(a: RowProps, b: RowProps): boolean {
  if (
    a.index !== b.index ||
    a.selected !== b.selected ||
    a.restrictedText !== b.restrictedText ||
    a.compared !== b.compared
  )
    return false;
  const x = a.entry;
  const y = b.entry;
  if (x === y) return true;
  if (x === null || y === null) return false;
  return (
    x.path === y.path &&
    x.name === y.name &&
    x.size === y.size &&
    x.pctParent === y.pctParent &&
    x.itemCount === y.itemCount &&
    Object.is(x.modTime, y.modTime) &&
    x.isDir === y.isDir &&
    x.isRestricted === y.isRestricted &&
    x.isUnreadable === y.isUnreadable &&
    x.linkCount === y.linkCount &&
    x.isOtherVolume === y.isOtherVolume &&
    x.isNotScanned === y.isNotScanned &&
    x.change === y.change &&
    x.isGone === y.isGone
  );
}

// What a spare row holds: the cells of an entry, so that filling it changes texts only.
const BLANK: FolderEntry = {
  name: "",
  path: "",
  isDir: false,
  isRestricted: false,
  size: 0,
  pctParent: 0,
  itemCount: 0,
  modTime: Number.NaN,
};

const Row = memo(function Row({
  entry,
  index,
  selected,
  restrictedText,
  compared = false,
}: RowProps) {
  const spare = entry === null;
  const shown = entry ?? BLANK;
  return (
    <tr
      id={spare ? undefined : `folder-row-${index}`}
      role="row"
      hidden={spare}
      data-row={spare ? undefined : index}
      aria-rowindex={spare ? undefined : index + 2}
      aria-selected={spare ? undefined : selected}
      data-state={selected ? "selected" : undefined}
      style={{ height: ROW_HEIGHT }}
      className={cn(
        "cursor-pointer border-b border-border/50 hover:bg-accent/30",
        selected &&
          "bg-accent/50 hover:bg-accent/50 [&_.text-muted-foreground]:text-muted-foreground-strong",
        shown.isGone && GONE_ROW,
      )}
    >
      <NameCell entry={shown} restrictedText={restrictedText} />
      <td
        role="gridcell"
        className="px-3 py-1.5 text-right text-muted-foreground tabular-nums"
      >
        {shown.isNotScanned ? <NotScanned /> : formatSize(shown.size)}
      </td>
      {compared && <ChangeCell entry={shown} />}
      <td
        role="gridcell"
        className="px-3 py-1.5 text-right text-xs whitespace-nowrap text-muted-foreground tabular-nums"
      >
        <ShareBar pct={shown.pctParent} />
        <span className="inline-block w-12">
          {formatPercent(shown.pctParent)}
        </span>
      </td>
      <td
        role="gridcell"
        className="px-3 py-1.5 text-right text-muted-foreground tabular-nums"
      >
        {shown.isDir ? formatCount(shown.itemCount) : ""}
      </td>
      <td
        role="gridcell"
        className="px-3 py-1.5 text-right text-xs text-muted-foreground"
      >
        {formatDate(shown.modTime)}
      </td>
    </tr>
  );
}, sameRow);

/** In a folder's size cell while the scan has not walked it yet: its figures are not "0 B". */
function NotScanned() {
  const { t } = useTranslation();
  return (
    <span data-slot="not-scanned" className="text-xs italic">
      {t("table.notScanned")}
    </span>
  );
}

/**
 * The share of the parent folder as a bar beside its percentage: the text says it, so the bar
 * is hidden from assistive technology. Two plain boxes: every visible row draws one.
 */
function ShareBar({ pct }: { pct: number }) {
  const v = Number.isFinite(pct) ? Math.min(100, Math.max(0, pct)) : 0;
  return (
    <span
      aria-hidden="true"
      data-slot="share-bar"
      className="mr-2 inline-block h-1.5 w-16 overflow-hidden rounded-full bg-secondary align-middle"
    >
      <span
        data-slot="indicator"
        className={cn("block h-full", shareColour(pct))}
        style={{ width: `${v}%` }}
      />
    </span>
  );
}

// A cell that cuts its name shows it whole on hover (see CutText).
function titleWhenCut(event: React.MouseEvent<HTMLTableCellElement>) {
  const cell = event.currentTarget;
  const name = cell.querySelector("bdi");
  if (!name) return;
  if (cell.scrollWidth > cell.clientWidth) name.title = name.textContent ?? "";
  else name.removeAttribute("title");
}

function NameCell({
  entry,
  restrictedText,
}: {
  entry: FolderEntry;
  restrictedText: string;
}) {
  // Beside the name in a cell that cuts it, the glyph is set in the line of text.
  const inLine = "mr-2 align-[-0.2em]";
  const glyph = entry.isRestricted ? (
    <Glyph name="folder-lock" className="text-amber-500" />
  ) : entry.isDir ? (
    <Glyph name="folder" className={cn(inLine, "text-blue-500")} />
  ) : (
    <Glyph name="file" className={cn(inLine, "text-muted-foreground")} />
  );
  // Most rows: the cell itself cuts the name, and the name's own element takes the whole-name
  // title. That element is keyed by the name, so that a row drawn again for another entry never
  // keeps the title set for the one before.
  if (!entry.isRestricted && !entry.isUnreadable && !hasEntryMark(entry)) {
    return (
      <td
        role="gridcell"
        className="truncate px-3 py-1.5"
        onMouseEnter={titleWhenCut}
      >
        {glyph}
        <bdi key={entry.name}>{entry.name}</bdi>
      </td>
    );
  }
  return (
    <td key={entry.name} role="gridcell" className="px-3 py-1.5">
      <div className="flex min-w-0 items-center gap-2">
        {glyph}
        <CutText
          text={entry.name}
          className={cn(entry.isRestricted && "text-muted-foreground")}
        />
        <UnreadableMark entry={entry} />
        <EntryMarks entry={entry} />
        {entry.isRestricted && (
          <span className="shrink-0 text-xs text-muted-foreground/60">
            {restrictedText}
          </span>
        )}
      </div>
    </td>
  );
}
