import { useTranslation } from "react-i18next";
import { Icon } from "@/components/ui/icon";

/** What went wrong with an action on entries, as the system said it. */
export interface ActionFailure {
  kind: "trash" | "rescan";
  /** How many entries the action was for. */
  total: number;
  /** The entries it failed for, each with the system's reason. */
  failed: { name: string; reason: string }[];
}

export interface ActionNoticeProps {
  failure: ActionFailure | null;
  /** The Trash's name on this platform, for the sentence. */
  destination: string;
  onDismiss: () => void;
}

/** A failed move to the Trash or rescan, said in a small notice the user can dismiss. */
export function ActionNotice({
  failure,
  destination,
  onDismiss,
}: ActionNoticeProps) {
  const { t } = useTranslation();
  if (!failure || failure.failed.length === 0) return null;
  const [first] = failure.failed;
  const one = failure.total === 1 && failure.failed.length === 1;
  return (
    <div
      role="alert"
      data-slot="action-notice"
      className="flex shrink-0 items-start gap-2 border-b border-red-200 bg-red-50 px-3 py-2 text-sm text-red-900 dark:border-red-900 dark:bg-red-950 dark:text-red-100"
    >
      <div className="min-w-0 flex-1">
        {failure.kind === "rescan" ? (
          <p>
            {t("actionFailed.rescan", {
              name: first.name,
              reason: first.reason,
            })}
          </p>
        ) : one ? (
          <p>
            {t("actionFailed.trashOne", {
              name: first.name,
              destination,
              reason: first.reason,
            })}
          </p>
        ) : (
          <>
            <p>
              {t("actionFailed.trashMany", {
                failed: failure.failed.length,
                count: failure.total,
                destination,
              })}
            </p>
            <ul className="mt-1 list-disc pl-5">
              {failure.failed.map((f, i) => (
                <li key={i} className="break-all">
                  <span className="font-medium">{f.name}</span>: {f.reason}
                </li>
              ))}
            </ul>
          </>
        )}
      </div>
      <button
        type="button"
        aria-label={t("actionFailed.dismiss")}
        title={t("actionFailed.dismiss")}
        onClick={onDismiss}
        className="shrink-0 rounded-sm p-0.5 hover:bg-red-100 dark:hover:bg-red-900"
      >
        <Icon name="x" className="size-4" />
      </button>
    </div>
  );
}
