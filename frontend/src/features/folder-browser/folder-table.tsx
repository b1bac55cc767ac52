import * as ContextMenu from "@radix-ui/react-context-menu";
import type * as React from "react";
import { useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { Icon } from "@/components/ui/icon";
import { ProgressBar } from "@/components/ui/progress-bar";
import { cn } from "@/lib/cn";
import { formatDate, formatPercent, formatSize } from "@/lib/format";
import type { FolderEntry } from "@/lib/types";
import {
  SortIndicator,
  type SortDirection,
  type SortKey,
} from "./sort-indicator";
import { sortEntries } from "./sort-entries";
import { UnreadableMark } from "./unreadable-mark";
import { usePlatformLabels } from "./use-platform-labels";

export interface FolderTableProps {
  entries: FolderEntry[];
  onNavigate: (path: string) => void;
  onOpenFile: (path: string) => void;
  onOpenInFinder: (path: string) => void;
  onCopyPath: (path: string) => void;
  onDelete: (entry: FolderEntry) => void;
}

const columns: {
  key: SortKey;
  title:
    | "table.name"
    | "table.size"
    | "table.pctParent"
    | "table.items"
    | "table.modified";
  className: string;
}[] = [
  { key: "name", title: "table.name", className: "text-left" },
  { key: "size", title: "table.size", className: "w-24 text-right" },
  { key: "pctParent", title: "table.pctParent", className: "w-40 text-right" },
  { key: "itemCount", title: "table.items", className: "w-20 text-right" },
  { key: "modTime", title: "table.modified", className: "w-28 text-right" },
];

function shareColour(pct: number): string {
  if (pct > 50) return "bg-red-400";
  if (pct > 20) return "bg-yellow-400";
  return "bg-blue-400";
}

const menuItemClass =
  "relative flex cursor-default items-center rounded-sm px-2 py-1.5 text-sm outline-none select-none data-[disabled]:pointer-events-none data-[disabled]:opacity-50 data-[highlighted]:bg-accent data-[highlighted]:text-accent-foreground";

/** The current folder's entries, sortable by every column, with a menu on each row. */
export function FolderTable({
  entries,
  onNavigate,
  onOpenFile,
  onOpenInFinder,
  onCopyPath,
  onDelete,
}: FolderTableProps) {
  const { t } = useTranslation();
  const labels = usePlatformLabels();
  const [sortKey, setSortKey] = useState<SortKey>("size");
  const [sortDirection, setSortDirection] = useState<SortDirection>("desc");
  const [selectedPath, setSelectedPath] = useState<string | null>(null);
  // The row whose menu is open. One menu serves the whole table: a menu per row would put
  // tens of thousands of menu roots on the page for a large folder.
  const [menuEntry, setMenuEntry] = useState<FolderEntry | null>(null);

  const rows = useMemo(
    () => sortEntries(entries, sortKey, sortDirection),
    [entries, sortKey, sortDirection],
  );

  if (entries.length === 0) {
    return (
      <div className="flex flex-1 items-center justify-center text-sm text-muted-foreground">
        {t("table.empty")}
      </div>
    );
  }

  const sortBy = (key: SortKey) => {
    if (key === sortKey) {
      setSortDirection((d) => (d === "asc" ? "desc" : "asc"));
    } else {
      setSortKey(key);
      setSortDirection(key === "name" ? "asc" : "desc");
    }
  };

  const rowAt = (event: React.SyntheticEvent): FolderEntry | undefined => {
    const tr = (event.target as Element).closest?.("tr[data-row]");
    const index = Number(tr?.getAttribute("data-row"));
    return Number.isInteger(index) ? rows[index] : undefined;
  };

  // Remember the row under the pointer before the menu opens: on a right click, and at the
  // start of a touch or pen press (the menu itself opens after 700 ms without moving).
  const takeMenuRow = (event: React.SyntheticEvent) => {
    const entry = rowAt(event);
    if (entry) setMenuEntry(entry);
    else event.preventDefault();
  };

  const handleClick = (entry: FolderEntry) => {
    setSelectedPath(entry.path);
    if (entry.isDir && !entry.isRestricted) onNavigate(entry.path);
  };

  return (
    <div className="min-h-0 flex-1 overflow-auto">
      <table className="w-full min-w-[40rem] table-fixed border-collapse text-sm">
        <thead className="sticky top-0 z-10 bg-background">
          <tr>
            {columns.map((col) => (
              <th
                key={col.key}
                scope="col"
                aria-sort={
                  col.key === sortKey
                    ? sortDirection === "asc"
                      ? "ascending"
                      : "descending"
                    : undefined
                }
                onClick={() => sortBy(col.key)}
                className={cn(
                  "cursor-pointer border-b bg-background px-3 py-2 font-medium select-none hover:bg-accent/50",
                  col.className,
                )}
              >
                <span
                  className={cn(
                    "inline-flex items-center gap-1",
                    col.key !== "name" && "justify-end",
                  )}
                >
                  {t(col.title)}{" "}
                  <SortIndicator
                    column={col.key}
                    sortKey={sortKey}
                    sortDirection={sortDirection}
                  />
                </span>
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
            <tbody>
              {rows.map((entry, i) => (
                <tr
                  key={entry.path}
                  data-row={i}
                  data-state={
                    entry.path === selectedPath ? "selected" : undefined
                  }
                  onClick={() => handleClick(entry)}
                  onDoubleClick={() => {
                    if (!entry.isDir) onOpenFile(entry.path);
                  }}
                  className={cn(
                    "cursor-pointer border-b border-border/50 transition-colors hover:bg-accent/30",
                    entry.path === selectedPath &&
                      "bg-accent/50 hover:bg-accent/50",
                  )}
                >
                  <NameCell
                    entry={entry}
                    restrictedText={t("table.restricted")}
                  />
                  <td className="px-3 py-1.5 text-right text-muted-foreground tabular-nums">
                    {formatSize(entry.size)}
                  </td>
                  <td className="px-3 py-1.5">
                    <div className="flex items-center justify-end gap-2">
                      <ProgressBar
                        value={entry.pctParent}
                        className="h-1.5 w-16"
                        indicatorClassName={shareColour(entry.pctParent)}
                      />
                      <span className="w-12 text-right text-xs text-muted-foreground tabular-nums">
                        {formatPercent(entry.pctParent)}
                      </span>
                    </div>
                  </td>
                  <td className="px-3 py-1.5 text-right text-muted-foreground tabular-nums">
                    {entry.isDir ? String(entry.itemCount) : ""}
                  </td>
                  <td className="px-3 py-1.5 text-right text-xs text-muted-foreground">
                    {formatDate(entry.modTime)}
                  </td>
                </tr>
              ))}
            </tbody>
          </ContextMenu.Trigger>
          <ContextMenu.Portal>
            <ContextMenu.Content className="z-50 min-w-32 overflow-hidden rounded-md border bg-background p-1 text-foreground shadow-md">
              {menuEntry && (
                <>
                  {!menuEntry.isRestricted && (
                    <ContextMenu.Item
                      className={menuItemClass}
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
                  <ContextMenu.Separator className="-mx-1 my-1 h-px bg-border" />
                  <ContextMenu.Item
                    className={cn(
                      menuItemClass,
                      "text-destructive data-[highlighted]:text-destructive",
                    )}
                    onSelect={() => onDelete(menuEntry)}
                  >
                    {labels.moveToTrash}
                  </ContextMenu.Item>
                </>
              )}
            </ContextMenu.Content>
          </ContextMenu.Portal>
        </ContextMenu.Root>
      </table>
    </div>
  );
}

function NameCell({
  entry,
  restrictedText,
}: {
  entry: FolderEntry;
  restrictedText: string;
}) {
  const icon = entry.isRestricted ? (
    <Icon name="folder-lock" className="size-4 text-amber-500" />
  ) : entry.isDir ? (
    <Icon name="folder" className="size-4 text-blue-500" />
  ) : (
    <Icon name="file" className="size-4 text-muted-foreground" />
  );
  return (
    <td className="px-3 py-1.5">
      <div className="flex min-w-0 items-center gap-2">
        {icon}
        <span
          className={cn(
            "truncate",
            entry.isRestricted && "text-muted-foreground",
          )}
        >
          {entry.name}
        </span>
        <UnreadableMark entry={entry} />
        {entry.isRestricted && (
          <span className="shrink-0 text-xs text-muted-foreground/60">
            {restrictedText}
          </span>
        )}
      </div>
    </td>
  );
}
