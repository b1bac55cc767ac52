import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { App, onFolderChosen, reasonOf } from "@/lib/bridge";
import type { UserSettings } from "@/lib/types";
import { FolderList, type ChosenFolder } from "@/features/folders/folder-list";
import { FolderPicker } from "@/features/folders/folder-picker";
import { ExclusionsPanel } from "@/features/settings/exclusions-panel";

export interface ChosenFoldersProps {
  selectedDrive: string | null;
  scanningDrive: string | null;
  /** Bumped by the main window whenever a scan ends, so the scanned marks are asked again. */
  scansEnded: number;
  onSelect: (path: string) => void;
  onRescan: (path: string, withoutExclusions?: boolean) => void;
}

const noSettings: UserSettings = {
  exclusions: [],
  recentFolders: [],
  configFile: "",
};

/**
 * The sidebar's parts for scanning what the user chooses: the "Folders" group (the folders last
 * chosen, kept by the backend between runs), "Scan Folder…", and the exclusions. A folder chosen
 * in the window's own chooser, or dropped on the window, arrives as "folder:chosen" and is taken
 * as one chosen here.
 */
export function ChosenFolders({
  selectedDrive,
  scanningDrive,
  scansEnded,
  onSelect,
  onRescan,
}: ChosenFoldersProps) {
  const [settings, setSettings] = useState<UserSettings>(noSettings);
  const [scanned, setScanned] = useState<ReadonlySet<string>>(() => new Set());
  // Why a folder from the window's chooser or a drop was refused; cleared by the next choice.
  const [refused, setRefused] = useState<string | null>(null);
  const { t } = useTranslation();

  const reload = useCallback(async () => {
    try {
      const answer = await App.GetSettings();
      if (answer) setSettings({ ...noSettings, ...answer });
    } catch {
      // The settings stay as they were.
    }
  }, []);

  useEffect(() => {
    void reload();
  }, [reload]);

  // Which of the folders the backend holds a finished scan of.
  const folders = settings.recentFolders;
  useEffect(() => {
    let live = true;
    void Promise.all(
      folders.map((path) =>
        App.IsDriveScanned(path).then(
          (yes) => (yes === true ? path : null),
          () => null,
        ),
      ),
    ).then((list) => {
      if (live) setScanned(new Set(list.filter((p) => p !== null)));
    });
    return () => {
      live = false;
    };
  }, [folders, scansEnded]);

  const chosen = useCallback(
    (path: string) => {
      setRefused(null);
      void reload();
      onSelect(path);
    },
    [reload, onSelect],
  );

  // The window's chooser and a dropped folder: the backend checks the path as for the field.
  useEffect(
    () =>
      onFolderChosen((path) => {
        App.ChooseFolder(path).then(chosen, (err) =>
          setRefused(t("folders.failed", { reason: reasonOf(err) })),
        );
      }),
    [chosen, t],
  );

  const cards: ChosenFolder[] = folders.map((path) => ({
    path,
    scanned: scanned.has(path),
  }));

  return (
    <>
      <FolderList
        folders={cards}
        selectedDrive={selectedDrive}
        scanningDrive={scanningDrive}
        onSelect={onSelect}
        onRescan={(path) => onRescan(path)}
        onRemove={(path) => {
          App.ForgetFolder(path).then(
            () => void reload(),
            (err) => console.error("Failed to remove folder:", err),
          );
        }}
      />
      <FolderPicker onChosen={chosen} />
      {refused !== null && (
        <p
          role="alert"
          data-slot="folder-chosen-error"
          className="mt-1 text-xs break-words text-destructive"
        >
          {refused}
        </p>
      )}
      <ExclusionsPanel
        patterns={settings.exclusions}
        configFile={settings.configFile}
        onSave={async (patterns) => {
          await App.SetExclusions(patterns);
          setSettings((s) => ({ ...s, exclusions: patterns }));
        }}
        onScanWithout={
          selectedDrive ? () => onRescan(selectedDrive, true) : undefined
        }
      />
    </>
  );
}
