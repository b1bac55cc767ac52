import { useTranslation } from "react-i18next";
import { Icon } from "@/components/ui/icon";
import { cn } from "@/lib/cn";
import type { ResultSort, ResultSortKey } from "./result-rows";

/** The sticky height of the header, which the scrolled rows pass under. */
export const RESULT_HEADER_HEIGHT = 29;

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

/** The found rows' header: a sorting button for each column, and the "show in folder" one. */
export function ResultHeader({
  sort,
  sortBy,
}: {
  sort: ResultSort | null;
  sortBy: (key: ResultSortKey) => void;
}) {
  const { t } = useTranslation();
  return (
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
  );
}
