import { useCallback, useEffect, useState } from "react";
import type { PermissionKind } from "@/features/permission/permission-dialog";
import type { UpdateStatus } from "@/features/update/update-screen";
import { App, UpdateService, onUpdateStatus } from "@/lib/bridge";
import {
  browserLanguage,
  changeLanguage,
  i18n,
  rememberedLanguage,
  shownLanguage,
} from "@/lib/i18n";
import type { Platform } from "@/lib/types";

/**
 * What the page learns at start: the update check (its screen stands until the check ends),
 * the version, the platform and whether it lacks a permission the scan wants, and the first
 * language, which the window's own menus and dialogs then follow.
 */
export function useStartup() {
  const [platform, setPlatform] = useState<Platform>("darwin");
  const [version, setVersion] = useState("");
  const [updateStatus, setUpdateStatus] = useState<UpdateStatus | null>(
    "checking",
  );
  const [updateVersion, setUpdateVersion] = useState("");
  const [dialog, setDialog] = useState<PermissionKind | null>(null);
  const [languageKnown, setLanguageKnown] = useState(false);

  useEffect(() => {
    const offStatus = onUpdateStatus((status, detail) => {
      switch (status) {
        case "checking":
          setUpdateStatus("checking");
          break;
        case "downloading":
          setUpdateStatus("downloading");
          if (detail) setUpdateVersion(detail);
          break;
        case "restarting":
          setUpdateStatus("restarting");
          break;
        default:
          // "up-to-date", "error" and anything else end the update screen; an error's text is
          // not shown.
          setUpdateStatus(null);
      }
    });

    UpdateService.GetCurrentVersion().then(
      (v) => setVersion(typeof v === "string" ? v : ""),
      () => {},
    );
    UpdateService.CheckAndApplyUpdate().catch(() => setUpdateStatus(null));

    App.GetPlatform().then(
      (p) => {
        setPlatform(p);
        if (p === "darwin") {
          App.HasFullDiskAccess().then(
            (granted) => {
              if (granted === false) setDialog("fda");
            },
            () => {},
          );
        } else if (p === "windows") {
          App.IsElevated().then(
            (elevated) => {
              if (elevated === false) setDialog("admin");
            },
            () => {},
          );
        }
      },
      () => {},
    );

    // The first language: the user's own pick when there is one; else the system's in the
    // window; the browser program answers "" (the machine's locale is not the reader's), and
    // the browser's languages decide.
    const known = () => setLanguageKnown(true);
    App.GetSystemLanguage()
      .then(
        (code) => {
          if (rememberedLanguage()) return;
          const languages =
            typeof navigator === "undefined" ? [] : (navigator.languages ?? []);
          return changeLanguage(
            code === "" ? browserLanguage(languages) : code,
          );
        },
        () => {},
      )
      .then(known, known);

    return offStatus;
  }, []);

  // The window's menus, choosers and dialogs speak the page's language, once the page knows
  // it (the window starts in the system's, which the page's English first drawing would undo).
  useEffect(() => {
    if (!languageKnown) return;
    let told = "";
    const tell = () => {
      const code = shownLanguage();
      if (code === told) return;
      told = code;
      App.SetLanguage(code, rememberedLanguage() === code).catch(() => {});
    };
    tell();
    i18n.on("languageChanged", tell);
    return () => i18n.off("languageChanged", tell);
  }, [languageKnown]);

  const closeDialog = useCallback(() => setDialog(null), []);
  return {
    platform,
    version,
    updateStatus,
    updateVersion,
    dialog,
    closeDialog,
  };
}
