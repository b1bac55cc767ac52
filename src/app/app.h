// App: the object whose methods the page calls (bound as "main.App.<Method>").
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/page_host.h"
#include "base/path.h"
#include "base/result.h"
#include "bridge/method_registry.h"
#include "scan/scanner.h"
#include "system/desktop_actions.h"
#include "system/volumes.h"

namespace orvane {

class App {
 public:
  /// An App with a new Scanner of the platform's protection policy, which leaves the system's
  /// pseudo file systems and automount points unwalked.
  static std::shared_ptr<App> NewApp();
  /// `desktop`: the tools the disk actions hand their paths to (tests give a fake that records
  /// the calls, tests/support/fake_desktop.h).
  explicit App(std::shared_ptr<Scanner> scanner,
               std::shared_ptr<DesktopActions> desktop = SystemDesktopActions());
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  /// The start-up hook's half for App: keeps the host context. Not bound.
  void startup(HostContext ctx);

  // The bound methods. Errors reach the page as their message text; RawJson "null", void and
  // Result<void> reach it as null.
  void CancelScan();
  Result<void> CopyToClipboard(const std::string& text);
  /// Searches the names below the folder at `path` (see NamePattern) during or after its scan.
  /// Rows reach the page as "find:results" events of one argument, {"query": `query`, "rows":
  /// [entry, ...], "total": N, "done": false}, as they are found, then one {"query", "rows": [],
  /// "total", "done": true}; at most 10,000 rows, the total counting every match. Answers
  /// {"query", "total", "shown"} once done. A newer search cancels this one, which then fails
  /// with "context canceled" and sends nothing more.
  /// Empties the Trash through the desktop's tool, then takes what the Trash held out of every
  /// cached tree that holds it. Answers what it held, as GetTrashInfo does.
  Result<RawJson> EmptyTrash();
  Result<RawJson> FindByName(const std::string& path, const std::string& pattern, int query,
                             bool apparent);
  Result<std::vector<DriveInfo>> GetDrives();
  Result<RawJson> GetFolderContents(const std::string& path);
  /// GetFolderContents in a compact form (a column per figure, a path prefix instead of a path
  /// per entry), which the page browses with.
  Result<RawJson> GetFolderListing(const std::string& path);
  /// The 100 largest files below the folder at `path` (of one kind when `kind` names one, as
  /// "image") and its 100 largest leaf folders (see LargestJson). A newer call cancels this
  /// one, which fails with "context canceled".
  Result<RawJson> GetLargest(const std::string& path, const std::string& kind, bool apparent);
  /// The scans read from export files that are still cached, in the order they were imported:
  /// a JSON array of the records ImportScanFile answers, or null when there are none.
  RawJson GetImportedScans();
  std::string GetParentPath(const std::string& path);
  std::string GetPlatform();
  /// The treemap of the folder at `path` (see TreemapJson), `depth` levels deep with at most
  /// `tileBudget` tiles, during or after its scan. Fails with "file does not exist".
  Result<RawJson> GetTreemap(const std::string& path, int depth, int tileBudget, bool apparent);
  /// The folders at or below `path` that could not be read: [{"path", "reason"}, ...], with
  /// the reason the system gave ("permission denied").
  Result<RawJson> GetUnreadableFolders(const std::string& path);
  /// Bytes and counts per kind of file and the top 20 extensions below the folder at `path`
  /// (see SpaceByKindJson). A newer call cancels this one, which fails with "context canceled".
  Result<RawJson> GetSpaceByKind(const std::string& path, bool apparent);
  std::string GetSystemLanguage();
  /// What the Trash holds of the volume that holds `path`, as the cached trees see it:
  /// {"path" (the first Trash folder found in a tree, "" when none), "size", "apparentSize",
  /// "items"}.
  Result<RawJson> GetTrashInfo(const std::string& path);
  /// The used space of the volume mounted at `path` that its finished scan did not find, and
  /// what explains it (see UnseenSpaceToJson). Fails unless `path` is a whole volume with a
  /// finished scan.
  Result<RawJson> GetUnseenSpace(const std::string& path);
  bool HasFullDiskAccess();
  bool IsDriveScanned(const std::string& drivePath);
  /// The volume's cached tree is from a scan that did not finish (cancelled or superseded):
  /// it counts as scanned, but its listings may miss entries.
  bool IsDrivePartial(const std::string& drivePath);
  bool IsElevated();
  /// Reads the export file at `path` (see scan_import.h) and caches its tree under the root path
  /// the file names, so ScanFolder, GetFolderContents and GetTreemap answer from it. Answers the
  /// imported scan's record: {"path", "imported": true, "scanTime" (Unix seconds, 0 when the file
  /// does not say), "progname", "progver", "entries", "size", "diskActions"}, and sends it to the
  /// page as the "scan:imported" event, so a file opened from the window's menu or uploaded
  /// shows its card at once.
  Result<RawJson> ImportScanFile(const std::string& path);
  /// Moves the entry to the system's Trash; once it is there, it leaves the cached trees (see
  /// Scanner::RemoveEntry). A refusal's message is the system's own reason.
  Result<void> MoveToTrash(const std::string& path);
  Result<void> OpenFile(const std::string& path);
  void OpenFullDiskAccessSettings();
  Result<void> OpenInExplorer(const std::string& path);
  Result<void> RelaunchElevated();
  Result<void> RescanDrive(const std::string& drivePath);
  /// Walks one folder of a scanned tree again and puts what it finds in place of its subtree
  /// (see Scanner::RescanFolder); answers once done. Refused while a scan runs.
  Result<void> RescanFolder(const std::string& path);
  Result<RawJson> ScanFolder(const std::string& drivePath);
  std::string ScanningDrive();
  /// The page tells which volume's card is selected (empty: none), so the window's "Save Scan
  /// As…" knows which tree to write.
  void SelectDrive(const std::string& drivePath);
  /// The page tells its language ("en", "ro") at start and after each change, so the window's
  /// own menus and dialogs speak it. `chosen`: the user picked it with the page's switch; the
  /// desktop program keeps that pick for its next start (see LanguageOptions).
  void SetLanguage(const std::string& code, bool chosen);

  /// Where the page's language comes from and goes to. Not bound; set before the page loads.
  struct LanguageOptions {
    /// Called with each language the page reports (on the reporting call's thread).
    std::function<void(const std::string&)> onChange;
    /// A file that keeps the user's pick between runs (the window's page storage lasts one
    /// run, and the browser program's origin changes with its port); GetSystemLanguage answers
    /// a kept pick first. Empty: picks are not kept here.
    std::string pickFile;
    /// The browser program: the machine's locale is not the reader's, so GetSystemLanguage
    /// answers "" (unless a pick is kept) and the page follows the browser's own languages.
    bool fromBrowser = false;
  };
  void SetLanguageOptions(LanguageOptions options);

  // Not bound: for the window's menu.
  /// Asks the page to empty the Trash ("trash:empty"): the page names what it holds and asks
  /// the user before it calls EmptyTrash.
  void AskToEmptyTrash();
  /// The volume last selected on the page, or empty.
  std::string SelectedDrive();
  /// Writes the tree cached under `drivePath` (scanned or imported) to `file` in the export
  /// format (scan_export.h). Fails when there is no such tree or its scan is running or did not
  /// finish (it would be written as complete). The file is replaced only once the export is
  /// whole: a failure leaves what was there.
  Result<void> SaveScan(const std::string& drivePath, const std::string& file);

  /// Waits until every scan this App started in the background has returned. The programs
  /// never wait (a running scan ends with the process); tests do, to know a scan is over.
  void WaitForBackgroundScans();

 private:
  HostContext context();
  void startScan(const std::string& path);
  /// Refuses an action that touches the disk at `path` when `path` lies in an imported tree
  /// whose root is not a folder on this machine (see diskActionsAllowed in app.cc).
  Result<void> checkDiskAction(const CheckedPath& path);
  /// Refuses an action on the entry at `path` of a scanned tree unless every folder on its way
  /// from the tree's root is still the one the scan saw, reached without a symbolic link, on
  /// the root's volume, and the entry is still of the kind the scan saw. (disk_checks.cc)
  Result<void> checkUnchangedSinceScan(const CheckedPath& path);
  /// The page's path, checked, once it passes the checks of an action on an entry of a tree
  /// (checkDiskAction, then checkUnchangedSinceScan).
  Result<CheckedPath> checkEntryAction(const std::string& requested);
  /// What a move to the Trash of `path` must pass beyond the checks of every disk action: the
  /// entry is not the root, and is not and does not hold a mount point: the Trash would carry
  /// that volume inside it, and emptying the Trash would delete its files. (disk_checks.cc)
  Result<void> checkTrashTarget(const CheckedPath& path);
  std::string importedRecord(const std::string& root);

  std::mutex languageMu_;
  LanguageOptions language_;  // guarded by languageMu_

  // The Trash (app_space.cc).
  struct TrashEntry {
    std::string path;
    uint64_t size = 0;
    uint64_t apparentSize = 0;
    bool item = false;  // one of the Trash's items, not the record beside one
  };
  struct TrashContents {
    std::string folder;               // the first Trash folder found, or empty
    std::vector<TrashEntry> entries;  // what it holds, records included
    uint64_t size = 0;
    uint64_t apparentSize = 0;
    uint64_t items = 0;
    void Add(TrashEntry entry);
  };
  /// The Trash folders, for entries of the volumes mounted at `tops`, that a cached tree holds.
  std::vector<std::string> trashFoldersInTrees(const std::vector<std::string>& tops);
  TrashContents trashContents(const std::vector<std::string>& trashes);
  static std::string trashJson(const TrashContents& held);
  /// After a move to the Trash: where the Trash folder lies inside the tree that held the
  /// entry, it is walked again, so the bytes that moved there stay in the tree's totals.
  void keepTrashBytes(const std::string& movedPath);

  std::mutex importedMu_;
  std::vector<std::string> importedRoots_;  // in import order; an entry may have been replaced
  std::string selectedDrive_;               // guarded by importedMu_
  /// When the latest scan of each path began (Unix seconds): the export's date of that scan.
  std::unordered_map<std::string, int64_t> scanBegan_;  // guarded by importedMu_

  /// The finding queries, one slot per kind: a new query cancels the running one of its kind.
  enum QuerySlot { kLargestQuery, kSearchQuery, kKindsQuery, kQuerySlots };
  std::shared_ptr<CancelScope> beginQuery(QuerySlot slot);
  std::mutex queriesMu_;
  std::shared_ptr<CancelScope> queries_[kQuerySlots];

  std::shared_ptr<DesktopActions> desktop_;

  /// Shared with the background scans, which may outlive this App by a moment.
  std::shared_ptr<Scanner> scanner_;

  std::mutex ctxMu_;
  HostContext ctx_{nullptr, CancelScope::Make()};

  struct ScanCount {
    std::mutex mu;
    std::condition_variable idle;
    int running = 0;
  };
  std::shared_ptr<ScanCount> scans_ = std::make_shared<ScanCount>();
};

}  // namespace orvane
