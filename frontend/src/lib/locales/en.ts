// The English catalogue. Its shape is the catalogue's type: every other language must carry
// exactly these keys (see ro.ts), and t() accepts only these keys.

export const en = {
  drives: {
    title: "Drives",
    used: "{{size}} used",
    free: "{{size}} free",
    ofTotal: "{{percent}} of {{total}}",
    network: "Network Drives",
    rescan: "Rescan {{name}}",
    scanned: "Scanned",
    reserved: "{{size}} reserved",
  },
  table: {
    name: "Name",
    size: "Size",
    pctParent: "% of Parent",
    items: "Items",
    modified: "Modified",
    empty: "This folder is empty",
    unreadable: "This folder could not be read",
    unreadableReason: "The system said: {{reason}}",
    notScanned: "not yet scanned",
    restricted: "Protected — grant Full Disk Access to scan",
    label: "Contents of {{folder}}",
  },
  contextMenu: {
    open: "Open",
    showInFinder: "Show in Finder",
    showInExplorer: "Show in Explorer",
    showInFileManager: "Show in File Manager",
    copyPath: "Copy Path",
    moveToTrash: "Move to Trash",
    moveToRecycleBin: "Move to Recycle Bin",
    rescanFolder: "Rescan Folder",
  },
  confirmDelete: {
    titleTrash: "Move to Trash?",
    titleRecycleBin: "Move to Recycle Bin?",
    confirm: "Are you sure you want to move",
    toDestination: "to the {{destination}}?",
    folderWarning: "This will move the entire folder and its contents.",
    cancel: "Cancel",
    many_one: "Move {{count}} item ({{size}}) to the {{destination}}?",
    many_other: "Move {{count}} items ({{size}}) to the {{destination}}?",
    manyFolderWarning: "Folders among them are moved with everything in them.",
  },
  selection: {
    summary_one: "{{count}} selected — {{size}}",
    summary_other: "{{count}} selected — {{size}}",
  },
  actionFailed: {
    trashOne: "Could not move {{name}} to the {{destination}}: {{reason}}",
    trashMany_one:
      "{{failed}} of {{count}} item could not be moved to the {{destination}}:",
    trashMany_other:
      "{{failed}} of {{count}} items could not be moved to the {{destination}}:",
    rescan: "Could not rescan {{name}}: {{reason}}",
    dismiss: "Dismiss",
  },
  content: {
    selectDrive: "Select a drive to view its contents",
    loading: "Loading...",
    summary: "{{folders}}, {{files}} — {{size}}",
  },
  status: {
    scanning_one: "Scanning... {{count}} item | {{size}} | {{duration}}",
    scanning_other: "Scanning... {{count}} items | {{size}} | {{duration}}",
    cancel: "Cancel",
    ready: "Ready — {{folders}}, {{files}}, {{size}}",
    selectDrive: "Select a drive to begin",
    cancelScan: "Cancel scan",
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
    packageManaged: "Updates come from the system's package manager.",
  },
  nav: {
    back: "Back",
    forward: "Forward",
    path: "Folder path",
  },
  trash: "Trash",
  recycleBin: "Recycle Bin",
  view: {
    label: "View",
    table: "Table",
    map: "Map",
  },
  treemap: {
    smallerItems_one: "{{count}} smaller item",
    smallerItems_other: "{{count}} smaller items",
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
    rescanCancelled: "Rescan cancelled: the finished scan from before is shown",
  },
  unreadable: {
    mark: "could not be read",
    status: "Folders that could not be read: {{count}}",
    listTitle: "Folders that could not be read",
    listEmpty: "Every folder could be read",
    close: "Close",
  },
  failure: {
    title: "Something went wrong",
    description:
      "The window could not be drawn. Reloading starts it again; a finished scan is kept.",
    reload: "Reload",
  },
  find: {
    search: "Search names",
    placeholder: "Search names (* and ? allowed)",
    largest: "Largest",
    byKind: "By kind",
    back: "Back to the folder",
    where: "Folder",
    share: "Of the volume",
    showInFolder: "Show in folder",
    matches_one: "{{count}} match",
    matches_other: "{{count}} matches",
    someMatches_one: "{{shown}} of {{count}} match shown",
    someMatches_other: "{{shown}} of {{count}} matches shown",
    searching: "Searching…",
    noMatches: "No names match",
    largestFiles: "Largest files",
    largestFolders: "Largest folders holding files",
    allKinds: "All kinds",
    refresh: "Refresh",
    nothing: "No files here",
    kindsSummary_one: "{{size}} in {{count}} file",
    kindsSummary_other: "{{size}} in {{count}} files",
    kindsTitle: "Space by kind",
    extensionsTitle: "Top extensions",
    largestOfKind: "List the largest files of this kind",
    noExtension: "(none)",
    fileCount_one: "{{count}} file",
    fileCount_other: "{{count}} files",
    results: "Results",
    scope: "Where to look",
    scopeFolder: "This folder",
    scopeVolume: "Whole volume",
    searched: "— {{size}} in {{folder}}",
    sortBy: "Sort by {{column}}",
  },
  imported: {
    title: "Imported scans",
    badge: "Imported",
    scannedOn: "Scanned {{date}}",
    unknownDate: "Date of scan unknown",
    summary_one: "{{size}} · {{count}} item",
    summary_other: "{{size}} · {{count}} items",
    notHere: "Not on this computer: open, reveal and Trash are off",
    upload: "Open scan file…",
    uploading: "Opening {{name}}…",
    uploadFailed: "Could not open {{name}}: {{error}}",
    cutShort:
      "{{name}} is not a whole scan file: it ends too early ({{detail}})",
    notAScanFile:
      "{{name}} is not a scan file: it is not in ncdu's JSON export format ({{detail}})",
    save: "Save scan…",
    saveHint: "Downloads the selected card's scan in ncdu's JSON format",
    uploadTooLarge: "{{name}} is larger than the 2 GiB a scan file may be",
  },
  folders: {
    title: "Folders",
    scanFolder: "Scan Folder…",
    fieldLabel: "Folder to scan",
    placeholder: "/path/to/folder",
    scan: "Scan",
    close: "Close",
    suggestions: "Folders in {{folder}}",
    failed: "Could not scan this folder: {{reason}}",
    remove: "Remove {{name}} from the list",
    rescan: "Rescan {{name}}",
    notScanned: "Not scanned yet",
  },
  exclusions: {
    title: "Exclusions",
    description:
      "Names and paths that scans list but never open nor count, as in .gitignore: node_modules, *.tmp, build/, /home/*/.cache",
    placeholder: "Pattern to leave out",
    add: "Add",
    remove: "Remove {{pattern}}",
    none: "Nothing is left out.",
    refused: "This pattern cannot be used: {{reason}}",
    keptIn: "Kept in {{file}}",
    scanWithout: "Scan without exclusions",
    scanWithoutHint:
      "Scans the selected card once more, leaving nothing out; the patterns stay set",
    mark: "Excluded",
    markTitle: "Left out by the pattern {{pattern}}: not opened, not counted",
    markTitleUnknown:
      "Left out by a pattern when the scan was made: not opened, not counted",
  },
  counts: {
    folders_one: "{{count}} folder",
    folders_other: "{{count}} folders",
    files_one: "{{count}} file",
    files_other: "{{count}} files",
  },
  language: {
    label: "Language",
  },
  // The desktop window's own menu, file choosers and dialogs: the page's build writes this
  // group of each language to window-texts.json, which the window reads (see vite.config.ts).
  window: {
    scanFolder: "Scan Folder…",
    scanFolderTitle: "Scan Folder",
    scan: "_Scan",
    openScan: "Open Scan File…",
    saveScan: "Save Scan As…",
    emptyTrash: "Empty Trash…",
    about: "About {{name}}",
    quit: "Quit {{name}}",
    menu: "Menu",
    aboutMessage: "Disk space analyzer",
    openTitle: "Open Scan File",
    saveTitle: "Save Scan As",
    cancel: "_Cancel",
    open: "_Open",
    save: "_Save",
    scanFiles: "Scan files (JSON)",
    allFiles: "All files",
    openFailed: "The scan file could not be opened",
    saveFailed: "The scan could not be saved",
    nothingToSave: "There is no scan to save",
    nothingToSaveDetail: "Select a scanned volume or an imported scan first.",
    close: "_Close",
  },
  sizes: {
    label: "Sizes",
    onDisk: "Size on disk",
    apparent: "Apparent size",
  },
  links: {
    mark: "Hard links: {{count}} (counted once)",
  },
  otherVolume: {
    mark: "Another volume: {{name}} (not counted)",
    markUnnamed: "Another volume (not counted)",
    title: "{{name}} is another volume",
    body: "A scan stays on one volume: what is mounted here is not part of this scan.",
    scan: "Scan {{name}}",
  },
  unseen: {
    notFound: "Not found by the scan: {{size}}",
    details: "Why?",
    heldOpen: "Deleted files still held open by running programs: {{size}}",
    heldOpenRow: "{{program}} (process {{pid}}): {{size}}",
    unreadable: "Folders that could not be read: {{count}}",
    snapshots: "Snapshots: {{size}}",
    snapshotRow: "{{name}}: {{size}}",
    rest: "Not explained: {{size}}",
  },
  trashSpace: {
    moved:
      "{{size}} went to the {{destination}}. Emptying the {{destination}} frees it.",
    empty: "Empty {{destination}}",
    confirmTitle: "Empty the {{destination}}?",
    confirmBody_one:
      "{{count}} item ({{size}}) will be deleted for good. This cannot be undone.",
    confirmBody_other:
      "{{count}} items ({{size}}) will be deleted for good. This cannot be undone.",
    confirm: "Empty",
    cancel: "Cancel",
    emptied: "The {{destination}} was emptied: {{size}} freed.",
    failed: "Could not empty the {{destination}}: {{reason}}",
  },
};

export type Catalogue = typeof en;

/**
 * The shape of a catalogue in a language with a third plural form ("few", as Romanian has for
 * 2 to 19): every text with a key_other form has a key_few form beside it.
 */
export type CatalogueWithFew<T = Catalogue> = {
  [K in keyof T]: T[K] extends string ? string : CatalogueWithFew<T[K]>;
} & {
  [
    K in keyof T as K extends `${infer Base}_other` ? `${Base}_few` : never
  ]: string;
};
