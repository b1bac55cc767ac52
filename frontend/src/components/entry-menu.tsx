// The one menu of an entry of the tree (a row of the folder table, a found row, a tile of the
// map): open, reveal, copy path, rescan, move to the Trash. Every view takes the same actions
// under the same names, which the app wires to the backend.

import type * as React from "react";
import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import {
  ContextMenu,
  ContextMenuContent,
  ContextMenuItem,
  ContextMenuSeparator,
  ContextMenuTrigger,
} from "@/components/ui/context-menu";
import { usePlatformLabels } from "@/components/use-platform-labels";
import type { FolderEntry } from "@/lib/types";

/** What can be done to an entry, one name each across the page. */
export interface EntryActions {
  /** Enters a folder. */
  navigate: (path: string) => void;
  /** Opens a file with the application the system gives it. */
  openFile: (path: string) => void;
  /** Shows the entry in the system's file manager. */
  reveal: (path: string) => void;
  copyPath: (path: string) => void;
  /** Asks to move the entry to the Trash (the confirmation comes first). */
  trash: (entry: FolderEntry) => void;
}

/** Open: a folder is entered, a file opened. */
export function openEntry(actions: EntryActions, entry: FolderEntry) {
  if (entry.isDir) actions.navigate(entry.path);
  else actions.openFile(entry.path);
}

/**
 * The entry a menu is open for. One menu serves a whole view: a menu per row would put tens
 * of thousands of menu roots on the page for a large folder.
 */
export interface EntryMenuState {
  entry: FolderEntry | null;
  /** Takes the entry under a right click or the start of a touch press, before the menu opens. */
  take: (event: React.SyntheticEvent) => void;
  /** Opens the menu for `entry` at a point of the screen, as a right click there would. */
  openAt: (
    target: Element,
    entry: FolderEntry,
    at: { x: number; y: number },
  ) => void;
  close: () => void;
}

/** `pick`: the entry under a pointer event, or null where there is none (no menu opens). */
export function useEntryMenu(
  pick: (event: React.SyntheticEvent) => FolderEntry | null,
): EntryMenuState {
  const [entry, setEntry] = useState<FolderEntry | null>(null);
  // The entry whose menu the keyboard asked for; taken by the menu's opening event.
  const fromKeys = useRef<FolderEntry | null>(null);
  return {
    entry,
    take: (event) => {
      const chosen = fromKeys.current ?? pick(event);
      fromKeys.current = null;
      if (chosen) setEntry(chosen);
      else event.preventDefault();
    },
    openAt: (target, chosen, at) => {
      fromKeys.current = chosen;
      target.dispatchEvent(
        new MouseEvent("contextmenu", {
          bubbles: true,
          cancelable: true,
          clientX: at.x,
          clientY: at.y,
        }),
      );
    },
    close: () => setEntry(null),
  };
}

export interface EntryMenuProps {
  menu: EntryMenuState;
  actions: EntryActions;
  /** False: open (a file's), reveal, rescan and Trash are offered disabled (an imported scan). */
  diskActions?: boolean;
  /** Offered on a folder the user may enter; off while `rescanDisabled` (a scan runs). */
  rescan?: (entry: FolderEntry) => void;
  rescanDisabled?: boolean;
  /** Offered after Open: shows the folder where the entry lives, with the entry selected. */
  showInFolder?: (entry: FolderEntry) => void;
  /** The element whose right click opens the menu. */
  children: React.ReactElement;
}

/** The menu over `children`, for the entry `menu` took. */
export function EntryMenu({
  menu,
  actions,
  diskActions = true,
  rescan,
  rescanDisabled = false,
  showInFolder,
  children,
}: EntryMenuProps) {
  const { t } = useTranslation();
  const labels = usePlatformLabels();
  const entry = menu.entry;
  // An entry gone since the earlier scan compared with is only a trace: nothing on disk.
  const onDisk = diskActions && !entry?.isGone;
  return (
    <ContextMenu
      onOpenChange={(open) => {
        if (!open) menu.close();
      }}
    >
      <ContextMenuTrigger
        asChild
        onContextMenu={menu.take}
        onPointerDown={(event) => {
          if (event.pointerType !== "mouse") menu.take(event);
        }}
      >
        {children}
      </ContextMenuTrigger>
      <ContextMenuContent>
        {entry && (
          <>
            {!entry.isRestricted && (
              <ContextMenuItem
                disabled={entry.isGone || (!entry.isDir && !diskActions)}
                onSelect={() => openEntry(actions, entry)}
              >
                {t("contextMenu.open")}
              </ContextMenuItem>
            )}
            {showInFolder && (
              <ContextMenuItem onSelect={() => showInFolder(entry)}>
                {t("find.showInFolder")}
              </ContextMenuItem>
            )}
            <ContextMenuItem
              disabled={!onDisk}
              onSelect={() => actions.reveal(entry.path)}
            >
              {labels.reveal}
            </ContextMenuItem>
            <ContextMenuItem onSelect={() => actions.copyPath(entry.path)}>
              {t("contextMenu.copyPath")}
            </ContextMenuItem>
            {rescan && entry.isDir && !entry.isRestricted && (
              <ContextMenuItem
                disabled={!onDisk || rescanDisabled}
                onSelect={() => rescan(entry)}
              >
                {t("contextMenu.rescanFolder")}
              </ContextMenuItem>
            )}
            <ContextMenuSeparator />
            <ContextMenuItem
              variant="destructive"
              disabled={!onDisk}
              onSelect={() => actions.trash(entry)}
            >
              {labels.moveToTrash}
            </ContextMenuItem>
          </>
        )}
      </ContextMenuContent>
    </ContextMenu>
  );
}
