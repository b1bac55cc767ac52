import { useTranslation } from "react-i18next";
import { cn } from "@/lib/cn";
import { columnsFor } from "./columns";
import { SortIndicator } from "./sort-indicator";
import type { TableSort } from "./use-table-sort";

/** The sticky height of the header, which the scrolled rows pass under. */
export const HEADER_HEIGHT = 37;

/** The folder table's header: a sorting button for each column. */
export function FolderTableHeader({
  sort,
  compared = false,
}: {
  sort: TableSort;
  /** The Change column is shown. */
  compared?: boolean;
}) {
  const { t } = useTranslation();
  return (
    <thead role="rowgroup" className="sticky top-0 z-10 bg-background">
      <tr role="row" aria-rowindex={1}>
        {columnsFor(compared).map((col) => (
          <th
            key={col.key}
            role="columnheader"
            scope="col"
            aria-sort={
              col.key === sort.key
                ? sort.direction === "asc"
                  ? "ascending"
                  : "descending"
                : undefined
            }
            onClick={() => sort.sortBy(col.key)}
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
                sortKey={sort.key}
                sortDirection={sort.direction}
              />
            </button>
          </th>
        ))}
      </tr>
    </thead>
  );
}
