import type * as React from "react";
import { useCallback, useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { Icon } from "@/components/ui/icon";
import { KIND_COLOURS } from "@/lib/kinds";
import { App } from "@/lib/bridge";
import { rowsIn } from "@/lib/sizes";
import { useSizeMode } from "@/components/size-mode";
import { cn } from "@/lib/cn";
import { formatSize } from "@/lib/format";
import {
  FILE_KINDS,
  type FileKind,
  type LargestAnswer,
  type SpaceByKindAnswer,
} from "@/lib/types";
import { ResultTable, matchedSize, type ResultActions } from "./result-table";
import type { FindState } from "./use-find";

export interface FindPanelProps {
  find: FindState;
  /** The folder the views are of. */
  path: string;
  /** The top folder of the volume, which the largest files may be asked of instead. */
  volumePath?: string | null;
  scanning: boolean;
  actions: ResultActions;
  /** False: the rows' open, reveal and Trash are offered disabled (an imported scan). */
  diskActions?: boolean;
}

/** The finding view that takes the table's place: search results, largest, or by kind. */
export function FindPanel({
  find,
  path,
  scanning,
  actions,
  diskActions = true,
  volumePath = null,
}: FindPanelProps) {
  return (
    <div
      data-find=""
      data-slot="find"
      className="flex min-h-0 flex-1 flex-col overflow-hidden"
    >
      {find.mode === "search" && (
        <SearchResults
          find={find}
          path={path}
          actions={actions}
          diskActions={diskActions}
        />
      )}
      {find.mode === "largest" && (
        <LargestView
          find={find}
          path={path}
          volumePath={volumePath}
          scanning={scanning}
          actions={actions}
          diskActions={diskActions}
        />
      )}
      {find.mode === "kinds" && (
        <KindsView find={find} path={path} scanning={scanning} />
      )}
    </div>
  );
}

function Header({ children }: { children: React.ReactNode }) {
  return (
    <div className="flex shrink-0 items-center gap-2 border-b px-3 py-1.5 text-xs text-muted-foreground">
      {children}
    </div>
  );
}

function SearchResults({
  find,
  path,
  actions,
  diskActions,
}: {
  find: FindState;
  /** The folder searched, named above the rows. */
  path: string;
  actions: ResultActions;
  diskActions: boolean;
}) {
  const { t } = useTranslation();
  const { mode } = useSizeMode();
  const rows = useMemo(() => rowsIn(find.rows, mode), [find.rows, mode]);
  const shown = find.rows.length;
  return (
    <>
      <Header>
        <span aria-live="polite" className="flex min-w-0 gap-1">
          <span data-slot="find-count" className="shrink-0">
            {shown < find.total
              ? t("find.someMatches", { shown, count: find.total })
              : t("find.matches", { count: find.total })}
          </span>
          {/* What the rows hold together, and the folder searched. */}
          <span data-slot="find-searched" className="truncate" title={path}>
            {t("find.searched", {
              size: formatSize(matchedSize(find.rows)),
              folder: path,
            })}
          </span>
        </span>
        {!find.done && (
          <Icon
            name="loader-circle"
            className="size-3.5 animate-spin"
            aria-label={t("find.searching")}
          />
        )}
        <BackButton find={find} />
      </Header>
      <div className="min-h-0 flex-1 overflow-auto">
        {find.done && find.total === 0 ? (
          <Empty text={t("find.noMatches")} />
        ) : (
          <ResultTable
            rows={rows}
            actions={actions}
            diskActions={diskActions}
          />
        )}
      </div>
    </>
  );
}

function BackButton({ find }: { find: FindState }) {
  const { t } = useTranslation();
  return (
    <Button
      variant="ghost"
      size="sm"
      className="ml-auto h-6 px-2 text-xs"
      onClick={find.close}
    >
      {t("find.back")}
    </Button>
  );
}

function Empty({ text }: { text: string }) {
  return (
    <div className="flex h-full items-center justify-center p-6 text-sm text-muted-foreground">
      {text}
    </div>
  );
}

// Asks again while a scan is running, as the map does, so the figures follow what is found.
const RESCAN_REFRESH_MS = 2000;

function useAnswer<T>(
  ask: () => Promise<T>,
  deps: readonly unknown[],
  scanning: boolean,
): [T | null, () => void] {
  const [answer, setAnswer] = useState<T | null>(null);
  const [tick, setTick] = useState(0);
  const refresh = useCallback(() => setTick((n) => n + 1), []);
  useEffect(() => {
    let live = true;
    ask().then(
      (a) => live && setAnswer(a),
      // A newer query of the same kind cancelled this one: its answer is on the way.
      (err) => live && String(err) !== "context canceled" && console.error(err),
    );
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [...deps, tick]);
  useEffect(() => {
    if (!scanning) return;
    const timer = window.setInterval(refresh, RESCAN_REFRESH_MS);
    return () => window.clearInterval(timer);
  }, [scanning, refresh]);
  return [answer, refresh];
}

function LargestView({
  find,
  path: folderPath,
  volumePath,
  scanning,
  actions,
  diskActions,
}: {
  find: FindState;
  path: string;
  volumePath: string | null;
  scanning: boolean;
  actions: ResultActions;
  diskActions: boolean;
}) {
  const { t } = useTranslation();
  const [tab, setTab] = useState<"files" | "folders">("files");
  // Below the folder on screen, as the figures by kind are, unless the user asks for the
  // whole volume; at the volume's top the two are one.
  const [wholeVolume, setWholeVolume] = useState(false);
  const { mode } = useSizeMode();
  const apparent = mode === "apparent";
  const scoped = volumePath !== null && volumePath !== folderPath;
  const path = scoped && wholeVolume ? volumePath : folderPath;
  const [answer, refresh] = useAnswer<LargestAnswer>(
    () => App.GetLargest(path, find.kind, apparent),
    [path, find.kind, find.treeVersion, apparent],
    scanning,
  );
  const current = answer && answer.path === path ? answer : null;
  const rows = rowsIn(
    current ? (tab === "files" ? current.files : current.folders) : [],
    mode,
  );
  const tabButton = (value: "files" | "folders", label: string) => (
    <Button
      variant="ghost"
      size="sm"
      aria-pressed={tab === value}
      onClick={() => setTab(value)}
      className={cn("h-6 px-2 text-xs", tab === value && "bg-muted")}
    >
      {label}
    </Button>
  );
  const scopeButton = (whole: boolean, label: string) => (
    <Button
      variant="ghost"
      size="sm"
      aria-pressed={wholeVolume === whole}
      onClick={() => setWholeVolume(whole)}
      className={cn("h-6 px-2 text-xs", wholeVolume === whole && "bg-muted")}
    >
      {label}
    </Button>
  );
  return (
    <>
      <Header>
        {tabButton("files", t("find.largestFiles"))}
        {tabButton("folders", t("find.largestFolders"))}
        {scoped && (
          <span
            role="group"
            aria-label={t("find.scope")}
            data-slot="find-scope"
            className="ml-2 flex items-center gap-1 border-l pl-2"
          >
            {scopeButton(false, t("find.scopeFolder"))}
            {scopeButton(true, t("find.scopeVolume"))}
          </span>
        )}
        {find.kind !== "" && (
          <>
            <span data-slot="find-kind">
              {t(`treemap.kinds.${find.kind as FileKind}`)}
            </span>
            <Button
              variant="ghost"
              size="sm"
              className="h-6 px-2 text-xs"
              onClick={() => find.show("largest")}
            >
              {t("find.allKinds")}
            </Button>
          </>
        )}
        <Button
          variant="ghost"
          size="icon"
          className="h-6 w-6"
          onClick={refresh}
          aria-label={t("find.refresh")}
        >
          <Icon name="refresh-cw" className="size-3.5" />
        </Button>
        <BackButton find={find} />
      </Header>
      <div className="min-h-0 flex-1 overflow-auto">
        {!current ? (
          <Empty text={t("content.loading")} />
        ) : rows.length === 0 ? (
          <Empty text={t("find.nothing")} />
        ) : (
          <ResultTable
            rows={rows}
            actions={actions}
            diskActions={diskActions}
            leafFolders={tab === "folders"}
          />
        )}
      </div>
    </>
  );
}

function KindsView({
  find,
  path,
  scanning,
}: {
  find: FindState;
  path: string;
  scanning: boolean;
}) {
  const { t } = useTranslation();
  const apparent = useSizeMode().mode === "apparent";
  const [answer] = useAnswer<SpaceByKindAnswer>(
    () => App.GetSpaceByKind(path, apparent),
    [path, find.treeVersion, apparent],
    scanning,
  );
  const current = answer && answer.path === path ? answer : null;
  if (!current) return <Empty text={t("content.loading")} />;
  const kinds = [...current.kinds]
    .filter((k) => k.count > 0)
    .sort((a, b) => b.size - a.size);
  const largestKind = Math.max(1, ...kinds.map((k) => k.size));
  const largestExt = Math.max(1, ...current.extensions.map((e) => e.size));
  return (
    <>
      <Header>
        <span>
          {t("find.kindsSummary", {
            size: formatSize(current.size),
            count: current.files,
          })}
        </span>
        <BackButton find={find} />
      </Header>
      <div className="grid min-h-0 flex-1 grid-cols-1 gap-6 overflow-auto p-4 md:grid-cols-2">
        <section>
          <h3 className="mb-2 text-sm font-medium">{t("find.kindsTitle")}</h3>
          {kinds.length === 0 && <Empty text={t("find.nothing")} />}
          <ul className="space-y-1" data-slot="kind-bars">
            {kinds.map((k) => (
              <li key={k.kind}>
                <button
                  type="button"
                  data-kind={k.kind}
                  title={t("find.largestOfKind")}
                  onClick={() => find.show("largest", k.kind)}
                  className="flex w-full items-center gap-2 rounded-sm px-1 py-0.5 text-left text-sm hover:bg-accent/40"
                >
                  <span
                    data-slot="kind-name"
                    className="w-44 shrink-0 truncate"
                  >
                    {t(`treemap.kinds.${k.kind}`)}
                  </span>
                  <span className="h-3 flex-1">
                    <span
                      className="block h-3 rounded-sm"
                      style={{
                        width: `${Math.max(0.5, (k.size / largestKind) * 100)}%`,
                        background: KIND_COLOURS[FILE_KINDS.indexOf(k.kind)],
                      }}
                    />
                  </span>
                  <span className="w-20 shrink-0 text-right text-muted-foreground tabular-nums">
                    {formatSize(k.size)}
                  </span>
                  <span className="w-32 shrink-0 text-right text-xs whitespace-nowrap text-muted-foreground tabular-nums">
                    {t("find.fileCount", { count: k.count })}
                  </span>
                </button>
              </li>
            ))}
          </ul>
        </section>
        <section>
          <h3 className="mb-2 text-sm font-medium">
            {t("find.extensionsTitle")}
          </h3>
          <ul className="space-y-1" data-slot="extension-bars">
            {current.extensions.map((e) => (
              <li
                key={e.extension}
                className="flex items-center gap-2 px-1 py-0.5 text-sm"
              >
                <span className="w-28 shrink-0 truncate font-mono text-xs">
                  {e.extension === ""
                    ? t("find.noExtension")
                    : `.${e.extension}`}
                </span>
                <span className="h-2.5 flex-1">
                  <span
                    className="block h-2.5 rounded-sm bg-muted-foreground/40"
                    style={{
                      width: `${Math.max(0.5, (e.size / largestExt) * 100)}%`,
                    }}
                  />
                </span>
                <span className="w-20 shrink-0 text-right text-muted-foreground tabular-nums">
                  {formatSize(e.size)}
                </span>
                <span className="w-32 shrink-0 text-right text-xs whitespace-nowrap text-muted-foreground tabular-nums">
                  {t("find.fileCount", { count: e.count })}
                </span>
              </li>
            ))}
          </ul>
        </section>
      </div>
    </>
  );
}
