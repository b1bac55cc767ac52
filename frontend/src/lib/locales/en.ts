// The English catalogue. Its shape is the catalogue's type: every other language must carry
// exactly these keys (see ro.ts), and t() accepts only these keys.

export const en = {
  drives: {
    title: "Drives",
    used: "{{size}} used",
    free: "{{size}} free",
    ofTotal: "{{percent}} of {{total}}",
    network: "Network Drives",
  },
  table: {
    name: "Name",
    size: "Size",
    pctParent: "% of Parent",
    items: "Items",
    modified: "Modified",
    empty: "This folder is empty",
    restricted: "Protected — grant Full Disk Access to scan",
  },
  contextMenu: {
    open: "Open",
    showInFinder: "Show in Finder",
    showInExplorer: "Show in Explorer",
    showInFileManager: "Show in File Manager",
    copyPath: "Copy Path",
    moveToTrash: "Move to Trash",
    moveToRecycleBin: "Move to Recycle Bin",
  },
  confirmDelete: {
    titleTrash: "Move to Trash?",
    titleRecycleBin: "Move to Recycle Bin?",
    confirm: "Are you sure you want to move",
    toDestination: "to the {{destination}}?",
    folderWarning: "This will move the entire folder and its contents.",
    cancel: "Cancel",
  },
  content: {
    selectDrive: "Select a drive to view its contents",
    loading: "Loading...",
    summary: "{{folders}} folders, {{files}} files — {{size}}",
  },
  status: {
    scanning: "Scanning... {{items}} items | {{size}} | {{duration}}",
    cancel: "Cancel",
    ready: "Ready — {{folders}} folders, {{files}} files, {{size}}",
    selectDrive: "Select a drive to begin",
  },
  admin: {
    title: "Administrator Access Recommended",
    description:
      "Orvane Brimlow can scan more folders when running as Administrator. Without it, some system folders will be skipped.",
    runAsAdmin: "Run as Administrator",
    later: "Later",
  },
  fda: {
    title: "Full Disk Access Required",
    description:
      "Orvane Brimlow needs Full Disk Access to scan all folders on your Mac. Without it, some folders like Desktop, Documents, and Library will be skipped.",
    openSettings: "Open Settings",
    later: "Later",
  },
  update: {
    checking: "Checking for updates…",
    downloading: "Downloading update {{version}}…",
    restarting: "Update installed. Restarting…",
  },
  trash: "Trash",
  recycleBin: "Recycle Bin",
  view: {
    label: "View",
    table: "Table",
    map: "Map",
  },
  treemap: {
    smallerItems: "{{count}} smaller items",
    share: "{{share}} of this folder",
    protected: "Protected — cannot be entered",
    empty: "Nothing to draw: this folder holds no bytes",
    kinds: {
      image: "Images",
      video: "Video",
      audio: "Audio",
      archive: "Archives",
      document: "Documents",
      code: "Code",
      application: "Applications and libraries",
      system: "System and caches",
      other: "Other",
    },
  },
  partial: {
    card: "Partial scan",
    status: "Partial results: the scan of this drive did not finish",
    scanAgain: "Scan again",
  },
  unreadable: {
    mark: "could not be read",
    status: "Folders that could not be read: {{count}}",
  },
  failure: {
    title: "Something went wrong",
    description:
      "The window could not be drawn. Reloading starts it again; a finished scan is kept.",
    reload: "Reload",
  },
  imported: {
    title: "Imported scans",
    badge: "Imported",
    scannedOn: "Scanned {{date}}",
    unknownDate: "Date of scan unknown",
    summary: "{{size}} · {{count}} items",
    notHere: "Not on this computer: open, reveal and Trash are off",
  },
};

export type Catalogue = typeof en;
