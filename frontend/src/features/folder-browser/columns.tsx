// The folder table's columns: each says its header, its sort key and how it draws an entry's
// cell. A new column is one more entry of `COLUMNS` (and, when it sorts, a key of sortEntries).

import type * as React from "react";
import { useTranslation } from "react-i18next";
import { cn } from "@/lib/cn";
import {
  formatCount,
  formatDate,
  formatPercent,
  formatSize,
} from "@/lib/format";
import type { FolderEntry } from "@/lib/types";
import { ChangeCell } from "./change-cell";
import { NameCell } from "./name-cell";
import type { SortKey } from "./sort-indicator";

export interface Column {
  key: SortKey;
  title:
    | "table.name"
    | "table.size"
    | "table.pctParent"
    | "table.items"
    | "table.modified"
    | "change.column";
  /** The header cell's width and alignment. */
  className: string;
  /** The cell of `entry` in a row (a spare row draws a blank entry). */
  cell: (entry: FolderEntry, restrictedText: string) => React.ReactNode;
  /** Shown only while the tree is compared with an earlier scan. */
  whenCompared?: boolean;
}

export const COLUMNS: readonly Column[] = [
  {
    key: "name",
    title: "table.name",
    className: "text-left",
    cell: (entry, restrictedText) => (
      <NameCell key="name" entry={entry} restrictedText={restrictedText} />
    ),
  },
  {
    key: "size",
    title: "table.size",
    className: "w-28 text-right",
    cell: (entry) =>
      figure(
        "size",
        "tabular-nums",
        entry.isNotScanned ? <NotScanned /> : formatSize(entry.size),
      ),
  },
  {
    key: "change",
    title: "change.column",
    className: "w-28 text-right",
    whenCompared: true,
    cell: (entry) => <ChangeCell key="change" entry={entry} />,
  },
  {
    key: "pctParent",
    title: "table.pctParent",
    className: "w-40 text-right",
    cell: (entry) =>
      figure(
        "pctParent",
        "text-xs whitespace-nowrap tabular-nums",
        <>
          <ShareBar pct={entry.pctParent} />
          <span className="inline-block w-12">
            {formatPercent(entry.pctParent)}
          </span>
        </>,
      ),
  },
  {
    key: "itemCount",
    title: "table.items",
    className: "w-28 text-right",
    cell: (entry) =>
      figure(
        "itemCount",
        "tabular-nums",
        entry.isDir ? formatCount(entry.itemCount) : "",
      ),
  },
  {
    key: "modTime",
    title: "table.modified",
    className: "w-28 text-right",
    cell: (entry) => figure("modTime", "text-xs", formatDate(entry.modTime)),
  },
];

const PLAIN_COLUMNS = COLUMNS.filter((column) => !column.whenCompared);

/** The columns shown: the Change column only while the tree is compared. */
export function columnsFor(compared: boolean): readonly Column[] {
  return compared ? COLUMNS : PLAIN_COLUMNS;
}

/**
 * A cell of a figure, set right in the muted text; `className` adds to that (joined as text:
 * every visible row draws four of these on each scan tick).
 */
function figure(key: string, className: string, content: React.ReactNode) {
  return (
    <td
      key={key}
      role="gridcell"
      className={`px-3 py-1.5 text-right text-muted-foreground ${className}`}
    >
      {content}
    </td>
  );
}

function shareColour(pct: number): string {
  if (pct > 50) return "bg-red-400";
  if (pct > 20) return "bg-yellow-400";
  return "bg-blue-400";
}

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
