import { useTranslation } from "react-i18next";
import { cn } from "@/lib/cn";
import { formatChange } from "@/lib/format";
import type { FolderEntry } from "@/lib/types";

/** The row's class when its entry is gone since the earlier scan: greyed, as a trace. */
export const GONE_ROW = "text-muted-foreground/70 italic";

/**
 * The change of the row's size since the earlier scan: "+3.2 GB", "−120 MB", "new" for an
 * entry that was not there, "gone" for one that is no more. Growth in the warm colour,
 * shrinking in the cool one, so the eye finds the first down the column.
 */
export function ChangeCell({ entry }: { entry: FolderEntry }) {
  const { t } = useTranslation();
  const change = entry.change;
  let text: string;
  let tone = "";
  if (entry.isGone) {
    text = t("change.gone");
  } else if (change === null) {
    text = t("change.new");
    tone = "text-orange-700";
  } else if (change === undefined) {
    text = "";
  } else {
    text = formatChange(change);
    if (change > 0) tone = "text-orange-700";
    else if (change < 0) tone = "text-blue-700";
  }
  return (
    <td
      role="gridcell"
      data-slot="change"
      className={cn(
        "px-3 py-1.5 text-right whitespace-nowrap text-muted-foreground tabular-nums",
        tone,
      )}
    >
      {text}
    </td>
  );
}
