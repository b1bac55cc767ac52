import { memo, useRef } from "react";
import { useTranslation } from "react-i18next";
import {
  EntryMenu,
  useEntryMenu,
  type EntryActions,
} from "@/components/entry-menu";
import {
  WindowedRows,
  useFirstFrameMargin,
  useRowWindow,
} from "@/components/windowed-rows";
import { cn } from "@/lib/cn";
import type { FolderEntry } from "@/lib/types";
import { FolderRow } from "./folder-row";
import { FolderTableHeader, HEADER_HEIGHT } from "./folder-table-header";
import { useRowClicks } from "./use-row-clicks";
import { useRowCursor } from "./use-row-cursor";
import { useScrollMemory } from "./use-scroll-memory";
import { useTableActions } from "./use-table-actions";
import type { Selection } from "./use-selection";
import { useShowingSort, useTableSort } from "./use-table-sort";
import { isCompared } from "@/lib/changes";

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
  actions: EntryActions;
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

/**
 * The current folder's entries, sortable by every column, with the entry menu on each row.
 *
 * Only the rows in view (and a few around them) are in the document (see WindowedRows). Every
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
  actions,
  selection,
  onDeleteMany,
  onRescanFolder,
  rescanDisabled = false,
  onBack,
  onForward,
  unreadableReason = null,
}: FolderTableProps) {
  const { t } = useTranslation();
  // Compared with an earlier scan: the Change column shows after Size (see columns).
  const compared = isCompared(entries);
  const sort = useTableSort(entries, compared);
  const rows = sort.rows;
  const cursor = useRowCursor(rows, folderPath, selection?.arrival);
  const scrollRef = useRef<HTMLDivElement>(null);
  const bodyRef = useRef<HTMLTableSectionElement>(null);
  const view = useRowWindow({
    count: rows.length,
    scrollElement: () => scrollRef.current,
    header: HEADER_HEIGHT,
    overscan: useFirstFrameMargin(folderPath),
  });
  // The folder just left, selected again after a step back, is shown too.
  const onScroll = useScrollMemory(
    () => scrollRef.current,
    scrollKey,
    scrollMemory,
    rows.length,
    () => view.show(cursor.index),
  );
  const headerSort = useShowingSort(sort, () => view.show(cursor.index));
  const menu = useEntryMenu((event) => rows[view.indexAt(event)] ?? null);
  const clicks = useRowClicks({
    rows,
    folderPath,
    indexAt: view.indexAt,
    selection,
    choose: cursor.choose,
    navigate: actions.navigate,
    openFile: actions.openFile,
  });

  const { menuActions, onKeyDown, openMenuAt } = useTableActions({
    rows,
    actions,
    selection,
    onDeleteMany,
    diskActions,
    cursor,
    view,
    menu,
    body: bodyRef,
    onBack,
    onForward,
  });

  const empty = rows.length === 0;
  const restrictedText = t("table.restricted");
  const spares: number[] = [];
  for (let i = rows.length; i < view.capacity; i++) spares.push(i);
  const selected = (index: number) =>
    index === cursor.index ||
    (selection !== undefined &&
      selection.paths.size > 0 &&
      selection.paths.has(rows[index].path));

  // One focusable element whatever the folder holds: entering an empty folder must not drop
  // the focus (and with it Backspace) on the floor.
  return (
    <div
      ref={scrollRef}
      onScroll={onScroll}
      onKeyDown={onKeyDown}
      // The context-menu key of some systems reaches the page as a context-menu event on the
      // focused table itself, with no row under it: it means the selected row.
      onContextMenu={(event) => {
        if (event.target !== event.currentTarget) return;
        event.preventDefault();
        openMenuAt(cursor.index);
      }}
      tabIndex={0}
      role={empty ? "group" : "grid"}
      aria-label={label}
      aria-rowcount={empty ? undefined : rows.length + 1}
      aria-activedescendant={
        view.drawn(cursor.index) ? `folder-row-${cursor.index}` : undefined
      }
      data-slot="folder-table"
      className={cn(
        "min-h-0 flex-1 overflow-auto outline-none focus-visible:ring-2 focus-visible:ring-ring/50 focus-visible:ring-inset",
        empty &&
          "flex items-center justify-center text-sm text-muted-foreground",
      )}
    >
      {empty ? (
        <EmptyFolder unreadableReason={unreadableReason} />
      ) : (
        <table
          role="presentation"
          className="w-full min-w-[40rem] table-fixed border-collapse text-sm"
        >
          <FolderTableHeader compared={compared} sort={headerSort} />
          <EntryMenu
            menu={menu}
            actions={menuActions}
            diskActions={diskActions}
            rescan={onRescanFolder}
            rescanDisabled={rescanDisabled}
          >
            <WindowedRows
              window={view}
              ref={bodyRef}
              role="rowgroup"
              onClick={clicks.onClick}
              onDoubleClick={clicks.onDoubleClick}
              onMouseDown={clicks.onMouseDown}
            >
              {/* Keyed by position: a new folder, a sort or a scan tick writes new figures
                into the rows already drawn, which costs the engine far less than rows made
                afresh. The spare rows come last, so that the rows of the next folder take
                their places. */}
              {[...view.indices, ...spares].map((index) => (
                <FolderRow
                  key={index}
                  entry={rows[index] ?? null}
                  index={index}
                  selected={index < rows.length && selected(index)}
                  restrictedText={restrictedText}
                  compared={compared}
                />
              ))}
            </WindowedRows>
          </EntryMenu>
        </table>
      )}
    </div>
  );
});

/** An empty folder says so; an unreadable one says why it shows nothing. */
function EmptyFolder({
  unreadableReason,
}: {
  unreadableReason: string | null;
}) {
  const { t } = useTranslation();
  if (!unreadableReason) return <>{t("table.empty")}</>;
  return (
    <div data-slot="folder-unreadable" className="text-center">
      <p className="font-medium text-foreground">{t("table.unreadable")}</p>
      <p>{t("table.unreadableReason", { reason: unreadableReason })}</p>
    </div>
  );
}
