import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useSizeMode } from "@/components/size-mode";
import { Button } from "@/components/ui/button";
import { Icon } from "@/components/ui/icon";
import { App } from "@/lib/bridge";
import { cn } from "@/lib/cn";
import { rowsIn } from "@/lib/sizes";
import type { FileKind, LargestAnswer } from "@/lib/types";
import { BackButton, Empty, Header } from "./find-parts";
import { ResultTable, type ResultActions } from "./result-table";
import { useAnswer } from "./use-answer";
import type { FindState } from "./use-find";

/** The largest files or folders below the folder (or of the whole volume), of one kind or all. */
export function LargestView({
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
