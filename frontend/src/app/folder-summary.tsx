import { useTranslation } from "react-i18next";
import { UnseenSpaceLine } from "@/features/folder-browser/unseen-space";
import type { Selection } from "@/features/folder-browser/use-selection";
import { formatSize } from "@/lib/format";
import type { FolderContents } from "@/lib/types";

/**
 * The line under the folder: what it holds, what a scan of the whole volume did not find (at
 * the volume's top folder), and what the selection of several rows holds.
 */
export function FolderSummary({
  listing,
  selection,
  unseenAt,
  version,
}: {
  listing: FolderContents;
  selection: Selection;
  /** The volume's top folder, when its unseen space is said here. */
  unseenAt: string | null;
  /** Changes when the tree changed, so that the unseen space is asked for again. */
  version: unknown;
}) {
  const { t } = useTranslation();
  return (
    <div className="flex shrink-0 justify-between gap-3 border-t bg-background px-3 py-1.5 text-xs text-muted-foreground">
      <span>
        {t("content.summary", {
          folders: t("counts.folders", { count: listing.folderCount }),
          files: t("counts.files", { count: listing.fileCount }),
          size: formatSize(listing.totalSize),
        })}
      </span>
      {unseenAt !== null && (
        <UnseenSpaceLine path={unseenAt} version={version} />
      )}
      {selection.entries.length > 1 && (
        <span data-slot="selection-summary">
          {t("selection.summary", {
            count: selection.entries.length,
            size: formatSize(selection.size),
          })}
        </span>
      )}
    </div>
  );
}
