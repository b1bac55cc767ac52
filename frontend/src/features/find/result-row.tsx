import { useTranslation } from "react-i18next";
import { openEntry, type EntryActions } from "@/components/entry-menu";
import { Icon } from "@/components/ui/icon";
import { ROW_HEIGHT } from "@/components/windowed-rows";
import { cn } from "@/lib/cn";
import { formatPercent, formatSize } from "@/lib/format";
import type { FolderEntry } from "@/lib/types";
import { folderOf } from "./result-rows";

/** A found row: name, where it is, size, share of the volume, and "show in folder". */
export function ResultRow({
  entry,
  index,
  selected,
  leafFolders,
  actions,
  onSelect,
  onShowInFolder,
}: {
  entry: FolderEntry;
  index: number;
  selected: boolean;
  /** Rows are folders counted by the files they hold themselves. */
  leafFolders: boolean;
  actions: EntryActions;
  onSelect: () => void;
  onShowInFolder: () => void;
}) {
  const { t } = useTranslation();
  return (
    <tr
      id={`find-row-${index}`}
      aria-rowindex={index + 2}
      aria-selected={selected}
      data-row={index}
      style={{ height: ROW_HEIGHT }}
      data-state={selected ? "selected" : undefined}
      onClick={onSelect}
      onDoubleClick={() => openEntry(actions, entry)}
      className={cn(
        "cursor-pointer border-b border-border/50 hover:bg-accent/30",
        selected && "bg-accent/50 hover:bg-accent/50",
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
              entry.isDir ? "text-blue-500" : "text-muted-foreground",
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
      {/* Clear of the window's overlay scroll bar, which takes the clicks near the edge. */}
      <td className="py-1 pr-5 pl-1 text-right">
        <button
          type="button"
          title={t("find.showInFolder")}
          aria-label={t("find.showInFolder")}
          data-slot="show-in-folder"
          onClick={(e) => {
            e.stopPropagation();
            onShowInFolder();
          }}
          className="rounded-sm p-1 text-muted-foreground hover:bg-accent hover:text-foreground"
        >
          <Icon name="folder" className="size-3.5" />
        </button>
      </td>
    </tr>
  );
}
