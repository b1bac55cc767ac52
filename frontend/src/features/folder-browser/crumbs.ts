import type { Platform } from "@/lib/types";

export interface Crumb {
  /** The text shown. */
  label: string;
  /** Where a click leads. */
  path: string;
}

/** The name the root volume "/" goes by on each platform. */
export function rootVolumeName(platform: Platform): string {
  return platform === "linux" ? "Computer" : "Macintosh HD";
}

/**
 * Windows paths ("C:\", "\\server\share") are the only ones separated by backslashes. A POSIX
 * path always starts with "/", and a backslash inside it is part of a file name, so it must
 * neither choose the separator nor split a name into two crumbs.
 */
function isWindowsPath(path: string): boolean {
  return !path.startsWith("/") && path.includes("\\");
}

/** The trail from the drive's top folder to the current path. */
export function buildBreadcrumbs(
  drivePath: string | null,
  currentPath: string | null,
  rootName: string,
): Crumb[] {
  if (!drivePath || !currentPath) return [];
  const windows = isWindowsPath(drivePath);
  const sep = windows ? "\\" : "/";

  let label: string;
  if (drivePath === "/") label = rootName;
  else if (windows) label = drivePath.replace(/\\$/, "");
  else label = drivePath.split("/").pop() || drivePath;
  const crumbs: Crumb[] = [{ label, path: drivePath }];
  if (currentPath === drivePath) return crumbs;

  let relative: string;
  if (drivePath === "/") {
    relative = currentPath.slice(1);
  } else {
    const base = drivePath.endsWith(sep) ? drivePath : drivePath + sep;
    relative = currentPath.startsWith(base)
      ? currentPath.slice(base.length)
      : currentPath;
  }

  const pieces = relative.split(windows ? /[\\/]/ : "/").filter(Boolean);
  let running =
    drivePath === "/" ? "" : drivePath.replace(windows ? /[\\/]$/ : /\/$/, "");
  for (const piece of pieces) {
    running += sep + piece;
    crumbs.push({ label: piece, path: running });
  }
  return crumbs;
}
