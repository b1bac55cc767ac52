import { Icon } from "@/components/ui/icon";

export type SortKey =
  "name" | "size" | "pctParent" | "itemCount" | "modTime" | "change";
export type SortDirection = "asc" | "desc";

export interface SortIndicatorProps {
  column: SortKey;
  sortKey: SortKey;
  sortDirection: SortDirection;
}

/** The header arrow: faint both-ways for other columns, up or down for the sort column. */
export function SortIndicator({
  column,
  sortKey,
  sortDirection,
}: SortIndicatorProps) {
  if (column !== sortKey)
    return <Icon name="arrow-up-down" className="size-3 opacity-40" />;
  return (
    <Icon
      name={sortDirection === "asc" ? "arrow-up" : "arrow-down"}
      className="size-3"
    />
  );
}
