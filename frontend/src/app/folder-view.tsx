import { useCallback, useContext, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { IconButton } from "@/components/ui/icon-button";
import { usePlatformLabels } from "@/components/use-platform-labels";
import { VolumesContext } from "@/components/volumes";
import { FindBar } from "@/features/find/find-bar";
import { ActionNotice } from "@/features/folder-browser/action-notice";
import { Breadcrumbs } from "@/features/folder-browser/breadcrumbs";
import { DeleteConfirmDialog } from "@/features/folder-browser/delete-confirm-dialog";
import { SizeSwitch } from "@/features/folder-browser/size-switch";
import { TrashNotice } from "@/features/folder-browser/trash-notice";
import { ViewSwitch } from "@/features/folder-browser/view-switch";
import { OverTimeChart } from "@/features/history/over-time-chart";
import { useHistory } from "@/features/history/use-history";
import { WhatChangedPanel } from "@/features/history/what-changed";
import { FolderRows } from "./folder-rows";
import { FolderSummary } from "./folder-summary";
import {
  useFolderBrowser,
  type FolderBrowser,
  type FolderBrowserOptions,
} from "./use-folder-browser";

export interface FolderViewProps extends FolderBrowserOptions {
  /** Scans the volume mounted at `path` (offered where another volume's mount point is). */
  onScanVolume?: (path: string) => void;
  /** Counts the scans kept and forgotten: the kept scans are asked for afresh. */
  keptVersion?: number;
  /** The kept scan the drive's tree was opened from, if it was. */
  keptShownId?: string | null;
}

/** The folder browser: crumbs, the table (or the map, or found rows) and the folder's summary. */
export function FolderView(props: FolderViewProps) {
  const {
    drivePath,
    initialContents,
    scanning,
    onTreeChanged,
    onScanVolume,
    keptVersion = 0,
    keptShownId = null,
  } = props;
  const { t } = useTranslation();
  const root = useRef<HTMLDivElement>(null);
  const browser = useFolderBrowser(props, root);
  const { listing, find, sized, selection, changes, focusView } = browser;
  const { nav, shown, load, enter } = listing;
  const currentPath = nav.currentPath;
  const labels = usePlatformLabels();
  const volumes = useContext(VolumesContext);
  const { moves } = changes;

  // The tree's changes since its earlier scan: the What changed view, in the rows' place, for
  // the drive it was opened on.
  const [changesOf, setChangesOf] = useState<string | null>(null);
  const changesOpen = changesOf !== null && changesOf === drivePath;
  // After a scan only the top listing is asked afresh, as the live listings were: a deeper
  // folder shows its changes when it is entered again, and a large one is not fetched twice.
  const reloadShown = useCallback(
    (afterScan: boolean) => {
      const path = listing.currentPath.current;
      if (path !== null && !afterScan) void load(path);
      onTreeChanged?.();
    },
    [listing.currentPath, load, onTreeChanged],
  );
  const history = useHistory(drivePath, keptVersion, scanning, reloadShown);

  if (!drivePath || (!shown && !scanning)) {
    return (
      <div className="flex flex-1 items-center justify-center text-muted-foreground">
        {t(drivePath ? "content.loading" : "content.selectDrive")}
      </div>
    );
  }

  return (
    <div ref={root} className="flex min-h-0 flex-1 flex-col overflow-hidden">
      <FolderBar
        browser={browser}
        changesOpen={changesOpen}
        onToggleChanges={() => setChangesOf(changesOpen ? null : drivePath)}
      />
      {/* The volume's space over its kept scans, at its top folder: two scans make a line. */}
      {!changesOpen &&
        find.mode === null &&
        currentPath === drivePath &&
        history.scans.length >= 2 && <OverTimeChart scans={history.scans} />}
      {changesOpen && find.mode === null ? (
        <WhatChangedPanel
          root={drivePath}
          history={history}
          shownId={keptShownId}
          version={initialContents}
          onShowFolder={(path) => {
            setChangesOf(null);
            enter(path);
          }}
          onClose={() => {
            setChangesOf(null);
            focusView();
          }}
        />
      ) : (
        <FolderRows
          browser={browser}
          onScanVolume={onScanVolume}
          compareId={history.compare?.id ?? null}
        />
      )}
      <ActionNotice
        failure={changes.failure}
        destination={labels.trash}
        onDismiss={changes.dismissFailure}
      />
      <TrashNotice trash={changes.trash} destination={labels.trash} />
      {sized && (
        <FolderSummary
          listing={sized}
          selection={selection}
          // What a scan of a whole volume did not find, said at the volume's top folder.
          unseenAt={
            !scanning &&
            !sized.isPartial &&
            sized.path === drivePath &&
            volumes.some((v) => v.path === drivePath)
              ? drivePath
              : null
          }
          version={initialContents}
        />
      )}
      <DeleteConfirmDialog
        entries={moves.pending}
        onConfirm={moves.confirm}
        onCancel={moves.cancel}
        onClosed={focusView}
      />
    </div>
  );
}

/** The bar over the rows: the steps and crumbs, the view and size switches, What changed, Find. */
function FolderBar({
  browser,
  changesOpen,
  onToggleChanges,
}: {
  browser: FolderBrowser;
  changesOpen: boolean;
  onToggleChanges: () => void;
}) {
  const { t } = useTranslation();
  const { nav, goBack, goForward } = browser.listing;
  return (
    <Breadcrumbs
      breadcrumbs={nav.breadcrumbs}
      onNavigate={browser.onCrumb}
      canGoBack={nav.canGoBack}
      canGoForward={nav.canGoForward}
      onBack={goBack}
      onForward={goForward}
    >
      <ViewSwitch mode={browser.mode} onChange={browser.setMode} />
      <SizeSwitch />
      {/* A glyph with its name as label and tooltip: the bar holds the crumbs too, and the
          words are long in some languages. */}
      <IconButton
        label={t("change.whatChanged")}
        icon="history"
        className="h-7 w-7"
        data-slot="what-changed-toggle"
        aria-pressed={changesOpen}
        onClick={onToggleChanges}
      />
      <FindBar find={browser.find} />
    </Breadcrumbs>
  );
}
