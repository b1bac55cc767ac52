// The entry actions the page's views take (see components/entry-menu.tsx), wired to the
// backend's bound methods.

import { useMemo } from "react";
import type { EntryActions } from "@/components/entry-menu";
import { App } from "@/lib/bridge";
import type { FolderEntry } from "@/lib/types";

const noAction = () => {};

// The shell reports a failed action in its own way; the page only must not leave the
// rejection unhandled.
const report = (what: string) => (err: unknown) =>
  console.error(`${what} failed:`, err);
const openFile = (path: string) =>
  void App.OpenFile(path).catch(report("Open"));
const reveal = (path: string) =>
  void App.OpenInExplorer(path).catch(report("Reveal"));
const copyPath = (path: string) =>
  void App.CopyToClipboard(path).catch(report("Copy path"));

/**
 * What the rows, the tiles and the found rows do to an entry. Without `diskActions` (an
 * imported scan, whose folders are not on this machine) only folders open and paths copy.
 * `table` is the folder table's set: it waits for a folder's listing before it steps in (see
 * useFolderListing); the map and the found rows step at once.
 */
export function useEntryActions(
  enter: (path: string) => void,
  enterWhenShown: (path: string) => void,
  trash: (entries: FolderEntry[]) => void,
  diskActions: boolean,
): { actions: EntryActions; table: EntryActions } {
  const actions = useMemo<EntryActions>(
    () => ({
      navigate: enter,
      openFile: diskActions ? openFile : noAction,
      reveal: diskActions ? reveal : noAction,
      copyPath,
      trash: diskActions ? (entry) => trash([entry]) : noAction,
    }),
    [enter, diskActions, trash],
  );
  const table = useMemo(
    () => ({ ...actions, navigate: enterWhenShown }),
    [actions, enterWhenShown],
  );
  return { actions, table };
}
