import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { Icon } from "@/components/ui/icon";
import { useSizeMode } from "@/components/size-mode";
import { App, reasonOf } from "@/lib/bridge";
import { cn } from "@/lib/cn";
import { formatChange, formatScanTime, formatSize } from "@/lib/format";
import type { ChangeRow, WhatChanged } from "@/lib/types";
import { KeptScansList } from "./kept-scans-list";
import type { History } from "./use-history";

/** Rows asked for of each list: the largest growths, folders and files apart. */
export const WHAT_CHANGED_LIMIT = 50;

export interface WhatChangedPanelProps {
  /** The scanned folder whose tree is compared. */
  root: string;
  history: History;
  /** The kept scan the tree shown was opened from, if any. */
  shownId?: string | null;
  /** Counts the tree's changes (a scan ended, a compare scan was picked): asked afresh. */
  version?: unknown;
  /** Shows a folder in the browser (a folder row's own, a file row's folder). */
  onShowFolder: (path: string) => void;
  onClose: () => void;
}

function parentOf(path: string): string {
  const at = path.lastIndexOf("/");
  return at <= 0 ? "/" : path.slice(0, at);
}

/**
 * What changed since an earlier scan, across the whole tree: the folders and the files that
 * grew (or shrank) the most, with the earlier scan chosen from the kept ones, and the kept
 * scans themselves with their Forget actions. Takes the table's place.
 */
export function WhatChangedPanel({
  root,
  history,
  shownId = null,
  version,
  onShowFolder,
  onClose,
}: WhatChangedPanelProps) {
  const { t } = useTranslation();
  const apparent = useSizeMode().mode === "apparent";
  const [answer, setAnswer] = useState<WhatChanged | null>(null);
  const [failed, setFailed] = useState<string | null>(null);
  const comparedId = history.compare?.id ?? "";

  useEffect(() => {
    let live = true;
    setFailed(null);
    if (!comparedId) {
      setAnswer(null);
      return;
    }
    App.GetWhatChanged(root, apparent, WHAT_CHANGED_LIMIT).then(
      (got) => {
        if (live) setAnswer(got);
      },
      (err) => {
        if (!live) return;
        setAnswer(null);
        setFailed(reasonOf(err));
      },
    );
    return () => {
      live = false;
    };
  }, [root, apparent, comparedId, version]);

  const earlier = answer?.earlier ?? history.compare;
  return (
    <div
      data-slot="what-changed"
      className="flex min-h-0 flex-1 flex-col overflow-auto"
    >
      <div className="flex shrink-0 flex-wrap items-center gap-3 border-b px-3 py-1.5 text-sm">
        <Button
          variant="ghost"
          size="sm"
          className="h-7"
          onClick={onClose}
          data-slot="what-changed-back"
        >
          <Icon name="chevron-left" className="size-3.5" />
          {t("change.back")}
        </Button>
        <label className="flex items-center gap-2 text-xs text-muted-foreground">
          {t("change.compareWith")}
          <select
            data-slot="compare-with"
            className="h-7 rounded-md border bg-background px-2 text-sm text-foreground focus-visible:ring-2 focus-visible:ring-ring focus-visible:outline-none"
            value={comparedId}
            onChange={(event) => void history.setCompare(event.target.value)}
          >
            <option value="">{t("change.compareOff")}</option>
            {history.scans
              .filter((scan) => scan.id !== shownId)
              .map((scan) => (
                <option key={scan.id} value={scan.id}>
                  {t("change.scanOf", {
                    date: formatScanTime(scan.scannedAt),
                  })}
                </option>
              ))}
          </select>
        </label>
        {earlier && (
          <span data-slot="what-changed-since" className="text-xs">
            {t("change.since", { date: formatScanTime(earlier.scannedAt) })}
          </span>
        )}
      </div>
      {!comparedId || failed ? (
        <p
          data-slot="what-changed-nothing"
          className="px-3 py-4 text-sm text-muted-foreground"
        >
          {t("change.nothing")}
        </p>
      ) : (
        answer && (
          <>
            <ChangeList
              title={t("change.folders")}
              rows={answer.folders}
              slot="changed-folders"
              onShow={(row) => onShowFolder(row.path)}
            />
            <ChangeList
              title={t("change.files")}
              rows={answer.files}
              slot="changed-files"
              onShow={(row) => onShowFolder(parentOf(row.path))}
            />
          </>
        )
      )}
      <KeptScansList
        scans={history.scans}
        shownId={shownId}
        comparedId={comparedId || null}
        onForget={(id) => void history.forget(id)}
        onForgetAll={() => void history.forgetAll()}
      />
    </div>
  );
}

function changeText(row: ChangeRow, t: ReturnType<typeof useTranslation>["t"]) {
  if (row.isGone) return t("change.gone");
  if (row.isNew) return t("change.new");
  return formatChange(row.change);
}

function ChangeList({
  title,
  rows,
  slot,
  onShow,
}: {
  title: string;
  rows: ChangeRow[];
  slot: string;
  onShow: (row: ChangeRow) => void;
}) {
  const { t } = useTranslation();
  return (
    <section data-slot={slot} className="px-3 py-2">
      <h3 className="mb-1 text-xs font-semibold tracking-wider text-muted-foreground uppercase">
        {title}
      </h3>
      {rows.length === 0 ? (
        <p className="text-sm text-muted-foreground">{t("change.noChanges")}</p>
      ) : (
        <table className="w-full table-fixed border-collapse text-sm">
          <thead>
            <tr className="text-xs text-muted-foreground">
              <th scope="col" className="px-2 py-1 text-left font-medium">
                {t("change.where")}
              </th>
              <th scope="col" className="w-24 px-2 py-1 text-right font-medium">
                {t("change.before")}
              </th>
              <th scope="col" className="w-24 px-2 py-1 text-right font-medium">
                {t("change.now")}
              </th>
              <th scope="col" className="w-28 px-2 py-1 text-right font-medium">
                {t("change.column")}
              </th>
            </tr>
          </thead>
          <tbody>
            {rows.map((row) => (
              <tr
                key={row.path}
                data-slot="change-row"
                className={cn(
                  "border-b border-border/50",
                  row.isGone && "text-muted-foreground/70 italic",
                )}
              >
                <td className="truncate px-2 py-1">
                  <button
                    type="button"
                    className="max-w-full truncate text-left underline-offset-2 hover:underline focus-visible:underline focus-visible:outline-none"
                    title={row.path}
                    onClick={() => onShow(row)}
                  >
                    <bdi>{row.path}</bdi>
                  </button>
                </td>
                <td className="px-2 py-1 text-right text-muted-foreground tabular-nums">
                  {row.isNew ? "" : formatSize(row.before)}
                </td>
                <td className="px-2 py-1 text-right text-muted-foreground tabular-nums">
                  {row.isGone ? "" : formatSize(row.size)}
                </td>
                <td
                  data-slot="change"
                  className={cn(
                    "px-2 py-1 text-right whitespace-nowrap tabular-nums",
                    row.change > 0 || row.isNew
                      ? "text-orange-700"
                      : row.change < 0
                        ? "text-blue-700"
                        : "",
                  )}
                >
                  {changeText(row, t)}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </section>
  );
}
