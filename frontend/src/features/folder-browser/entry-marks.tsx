import { useTranslation } from "react-i18next";
import { Icon, type IconName } from "@/components/ui/icon";
import { useVolumeAt } from "@/components/volumes";
import type { FolderEntry } from "@/lib/types";

/** Whether the entry carries a mark of this file: excluded, hard links or another volume. */
export function hasEntryMark(entry: FolderEntry): boolean {
  return (
    (entry.linkCount ?? 1) > 1 ||
    entry.isOtherVolume === true ||
    entry.excludedBy !== undefined
  );
}

/**
 * The marks beside a name: a file with several hard links (its size counts once in each folder
 * that holds any of them), and the mount point of another volume (never walked, not counted).
 * Nothing for an ordinary entry.
 */
export function EntryMarks({ entry }: { entry: FolderEntry }) {
  if (entry.excludedBy !== undefined)
    return <ExcludedMark pattern={entry.excludedBy} />;
  if (entry.isOtherVolume) return <OtherVolumeMark path={entry.path} />;
  if ((entry.linkCount ?? 1) > 1) return <LinkMark count={entry.linkCount!} />;
  return null;
}

function Mark({
  text,
  icon,
  slot,
}: {
  text: string;
  icon: IconName;
  slot: string;
}) {
  return (
    <span
      role="img"
      aria-label={text}
      title={text}
      data-slot={slot}
      className="inline-flex shrink-0 text-muted-foreground"
    >
      <Icon name={icon} className="size-3.5" />
    </span>
  );
}

function LinkMark({ count }: { count: number }) {
  const { t } = useTranslation();
  return (
    <Mark
      text={t("links.mark", { count: String(count) })}
      icon="link-2"
      slot="link-mark"
    />
  );
}

function OtherVolumeMark({ path }: { path: string }) {
  const { t } = useTranslation();
  const volume = useVolumeAt(path);
  return (
    <Mark
      text={
        volume
          ? t("otherVolume.mark", { name: volume.name })
          : t("otherVolume.markUnnamed")
      }
      icon="hard-drive"
      slot="other-volume-mark"
    />
  );
}

/** Left out by an exclusion pattern: a word, since a size of 0 would read as "empty". */
function ExcludedMark({ pattern }: { pattern: string }) {
  const { t } = useTranslation();
  // An imported file says only that some pattern matched ("pattern"), not which.
  const title =
    pattern === "pattern"
      ? t("exclusions.markTitleUnknown")
      : t("exclusions.markTitle", { pattern });
  return (
    <span
      title={title}
      data-slot="excluded-mark"
      className="shrink-0 rounded border px-1 text-[0.65rem] leading-4 text-muted-foreground"
    >
      {t("exclusions.mark")}
      <span className="sr-only">: {title}</span>
    </span>
  );
}
