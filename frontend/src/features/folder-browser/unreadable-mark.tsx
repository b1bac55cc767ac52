import { useTranslation } from "react-i18next";
import { Icon } from "@/components/ui/icon";
import type { FolderEntry } from "@/lib/types";

/**
 * Marks a folder the scan could not read (permission denied and the like), so it is not taken
 * for an empty one: its size and items are unknown. Nothing for any other entry.
 */
export function UnreadableMark({ entry }: { entry: FolderEntry }) {
  // Every row draws this: the translation hook is taken only by the few rows that show it.
  return entry.isUnreadable ? <Mark /> : null;
}

function Mark() {
  const { t } = useTranslation();
  const text = t("unreadable.mark");
  return (
    <span
      role="img"
      aria-label={text}
      title={text}
      data-slot="unreadable-mark"
      className="inline-flex shrink-0 text-amber-500"
    >
      <Icon name="folder-x" className="size-3.5" />
    </span>
  );
}
