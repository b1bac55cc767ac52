import { memo } from "react";
import { ROW_HEIGHT } from "@/components/windowed-rows";
import { cn } from "@/lib/cn";
import type { FolderEntry } from "@/lib/types";
import { GONE_ROW } from "./change-cell";
import { columnsFor } from "./columns";

export interface RowProps {
  /** Null: a spare row, hidden until an entry is drawn into it. */
  entry: FolderEntry | null;
  index: number;
  selected: boolean;
  restrictedText: string;
  /** The Change column is shown. */
  compared?: boolean;
}

/**
 * Whether two entries show the same figures. A live scan sends new entry objects on every tick;
 * a row is drawn again only when something it shows changed. Every field counts, so that a
 * field a new column shows needs no word here.
 */
export function sameEntry(x: FolderEntry | null, y: FolderEntry | null) {
  if (x === y) return true;
  if (x === null || y === null) return false;
  const a = x as unknown as Record<string, unknown>;
  const b = y as unknown as Record<string, unknown>;
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((key) => Object.is(a[key], b[key]));
}

function sameRow(a: RowProps, b: RowProps): boolean {
  return (
    a.index === b.index &&
    a.selected === b.selected &&
    a.restrictedText === b.restrictedText &&
    a.compared === b.compared &&
    sameEntry(a.entry, b.entry)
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

/** A row of the folder table, its cells drawn by the columns. */
export const FolderRow = memo(function FolderRow({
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
      data-gone={shown.isGone ? "" : undefined}
      style={{ height: ROW_HEIGHT }}
      className={cn(
        "cursor-pointer border-b border-border/50 hover:bg-accent/30",
        selected &&
          "bg-accent/50 hover:bg-accent/50 [&_.text-muted-foreground]:text-muted-foreground-strong",
        shown.isGone && GONE_ROW,
      )}
    >
      {columnsFor(compared).map((column) => column.cell(shown, restrictedText))}
    </tr>
  );
}, sameRow);
