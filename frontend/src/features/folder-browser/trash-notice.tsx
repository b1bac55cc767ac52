import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { Icon } from "@/components/ui/icon";
import { ModalQuestion } from "@/components/ui/modal-dialog";
import { App, onEmptyTrashAsked, reasonOf } from "@/lib/bridge";
import { formatSize } from "@/lib/format";
import type { TrashInfo } from "@/lib/types";

/** What the notice under the crumbs says of the Trash. */
type TrashNote =
  | { kind: "moved"; size: number }
  | { kind: "emptied"; size: number }
  | { kind: "failed"; reason: string };

export interface Trash {
  note: TrashNote | null;
  /** What the Trash holds while the user is asked whether to empty it. */
  asking: TrashInfo | null;
  /** Entries of `size` bytes went to the Trash: the notice says where the space went. */
  moved: (size: number) => void;
  /** Asks the user, naming what the Trash holds. */
  askToEmpty: () => void;
  confirm: () => void;
  cancel: () => void;
  dismiss: () => void;
}

/**
 * A move to the Trash frees nothing until the Trash is emptied: after a move the page says so,
 * and offers to empty it (also when the window's menu asks). `onEmptied` runs once the Trash
 * is empty, to take the new figures.
 */
export function useTrash(
  drivePath: string | null,
  onEmptied: (held: TrashInfo) => void,
): Trash {
  const [note, setNote] = useState<TrashNote | null>(null);
  const [asking, setAsking] = useState<TrashInfo | null>(null);

  const askToEmpty = useCallback(() => {
    if (!drivePath) return;
    App.GetTrashInfo(drivePath).then(setAsking, (err) =>
      setNote({ kind: "failed", reason: reasonOf(err) }),
    );
  }, [drivePath]);
  useEffect(() => onEmptyTrashAsked(askToEmpty), [askToEmpty]);
  // A new volume starts without the last one's notice.
  useEffect(() => setNote(null), [drivePath]);

  const confirm = useCallback(() => {
    setAsking(null);
    App.EmptyTrash().then(
      (held) => {
        setNote({ kind: "emptied", size: held.size });
        onEmptied(held);
      },
      (err) => setNote({ kind: "failed", reason: reasonOf(err) }),
    );
  }, [onEmptied]);

  return {
    note,
    asking,
    moved: useCallback((size: number) => setNote({ kind: "moved", size }), []),
    askToEmpty,
    confirm,
    cancel: useCallback(() => setAsking(null), []),
    dismiss: useCallback(() => setNote(null), []),
  };
}

/** The notice after a move to the Trash or an emptying, with the "Empty Trash" action. */
export function TrashNotice({
  trash,
  destination,
}: {
  trash: Trash;
  /** The Trash's name on this platform. */
  destination: string;
}) {
  const { t } = useTranslation();
  const { note } = trash;
  return (
    <>
      {note && (
        <div
          role="status"
          data-slot="trash-notice"
          className="flex shrink-0 items-center gap-2 border-b bg-muted/40 px-3 py-2 text-sm"
        >
          <p className="min-w-0 flex-1">
            {note.kind === "moved"
              ? t("trashSpace.moved", {
                  size: formatSize(note.size),
                  destination,
                })
              : note.kind === "emptied"
                ? t("trashSpace.emptied", {
                    size: formatSize(note.size),
                    destination,
                  })
                : t("trashSpace.failed", { destination, reason: note.reason })}
          </p>
          {note.kind === "moved" && (
            <Button
              variant="outline"
              size="sm"
              className="h-7"
              onClick={trash.askToEmpty}
            >
              {t("trashSpace.empty", { destination })}
            </Button>
          )}
          <button
            type="button"
            aria-label={t("actionFailed.dismiss")}
            title={t("actionFailed.dismiss")}
            onClick={trash.dismiss}
            className="shrink-0 rounded-sm p-0.5 hover:bg-muted"
          >
            <Icon name="x" className="size-4" />
          </button>
        </div>
      )}
      <ModalQuestion
        open={trash.asking !== null}
        onClose={trash.cancel}
        title={t("trashSpace.confirmTitle", { destination })}
        description={
          trash.asking &&
          t("trashSpace.confirmBody", {
            count: trash.asking.items,
            size: formatSize(trash.asking.size),
          })
        }
        cancel={t("trashSpace.cancel")}
        action={t("trashSpace.confirm")}
        onAction={trash.confirm}
        destructive
      />
    </>
  );
}
