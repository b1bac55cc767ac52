// App: the object whose methods the page calls (bound as "main.App.<Method>").
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/user_settings.h"
#include "base/page_host.h"
#include "base/path.h"
#include "base/result.h"
#include "bridge/method_registry.h"
#include "history/kept_store.h"
#include "scan/exclusions.h"
#include "scan/scan_export.h"
#include "scan/scanner.h"
#include "scan/tree_compare.h"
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
  /// what explains it (see UnseenSpaceToJson); null while that volume is being read again.
  /// Fails unless `path` is a whole volume with a finished scan.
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
  /// Each file imported is a scan of its own, named by its "id" in the record, though several
  /// may name the same root: the latest one is the tree that root's paths answer from until
  /// OpenImportedScan chooses another.
  Result<RawJson> ImportScanFile(const std::string& path);
  /// Makes the imported scan `id` (a record's "id") the tree its root's paths answer from, and
  /// answers its top folder's listing. Fails with "imported scan not found" for an id that is
  /// not listed (GetImportedScans).
  Result<RawJson> OpenImportedScan(const std::string& id);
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
  // Kept scans (app_history.cc): each finished, complete scan is kept in the background once
  // its final listing went out ("kept:saved" {root, id}, or "kept:failed" {root, error} once
  // for a keep that failed). Records and errors: kept_store.h.
  /// The kept scans of `root` ("" for all), newest first: an array, empty when none.
  Result<RawJson> GetKeptScans(const std::string& root);
  /// Caches the kept tree under its root, as an import, and answers its top folder's listing.
  Result<RawJson> OpenKeptScan(const std::string& id);
  /// {id, scannedAt} of the kept scan the root's cached tree comes from, or null.
  RawJson GetKeptScanInfo(const std::string& root);
  Result<void> ForgetKeptScan(const std::string& id);
  Result<void> ForgetAllKeptScans();
  /// Where scans are kept; null (the default) keeps none. Not bound; set before a scan.
  void SetKeptStore(std::shared_ptr<KeptStore> store);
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
  /// Tells the page of a folder chosen in the window's own chooser or dropped on the window
  /// ("folder:chosen" with its path); the page checks and scans it as one typed in its field.
  void AnnounceChosenFolder(const std::string& folder);
  /// The volume last selected on the page, or empty.
  std::string SelectedDrive();
  /// Writes the tree cached under `drivePath` (scanned or imported) to `file` in the export
  /// format (scan_export.h). Fails when there is no such tree or its scan is running or did not
  /// finish (it would be written as complete). The file is replaced only once the export is
  /// whole: a failure leaves what was there.
  Result<void> SaveScan(const std::string& drivePath, const std::string& file);
  /// Whether SaveScan (and the page's download) would write the tree cached under `drivePath`:
  /// there is one, its scan is not running and it finished. Bound, so the page and the window's
  /// menu offer saving only then.
  bool CanSaveScan(const std::string& drivePath);
  /// Whether the page saves a scan as a download of /download (the browser program) rather than
  /// through the window's menu.
  bool OffersDownloads() { return offersDownloads_.load(); }
  /// Not bound: set by the browser program before the page loads.
  void SetOffersDownloads(bool offers) { offersDownloads_.store(offers); }
  /// The export of the tree cached under `drivePath`, as SaveScan writes it, handed to `sink`
  /// piece by piece (the browser program's download). Fails as SaveScan does.
  Result<void> ExportScan(const std::string& drivePath, const ExportSink& sink);
  /// The name a saved scan of `drivePath` is offered under: "NAME-scan.json".
  static std::string SaveScanName(const std::string& drivePath);

  // The user's settings and chosen folders (app_folders.cc).
  /// {"exclusions": [...], "recentFolders": [...], "configFile": where they are kept ("" when
  /// nowhere)}.
  RawJson GetSettings();
  /// Sets the exclusion patterns of later scans and keeps them. A list with a pattern that
  /// cannot be parsed is refused whole, with that pattern's error, and changes nothing.
  Result<void> SetExclusions(const nlohmann::json& patterns);
  /// Checks that `path` is a folder and puts it first among the recent folders, which are kept;
  /// answers its cleaned path. A path that is not a folder is refused and changes nothing.
  Result<std::string> ChooseFolder(const std::string& path);
  /// Takes `path` out of the recent folders (its cached tree, if any, stays).
  Result<void> ForgetFolder(const std::string& path);
  /// For completing a typed path: the folders in the folder at `path` whose names begin with
  /// `prefix`, as full paths in name order, at most 100. Symbolic links are not followed.
  Result<RawJson> ListSubfolders(const std::string& path, const std::string& prefix);
  /// Scans `path` again leaving nothing out, for this one scan (the patterns stay set).
  Result<void> ScanWithoutExclusions(const std::string& path);
  /// Not bound: keeps the settings in `store` and loads them now; a damaged file's note goes
  /// to standard error. Before the page loads.
  void SetSettingsStore(std::shared_ptr<SettingsStore> store);

  // ---- comparing with an earlier scan (app_compare.cc) ----

  /// A kept scan, as comparing needs it (the record GetCompareScan answers).
  struct EarlierScan {
    std::string id;
    std::string root;
    int64_t scannedAt = 0;
    uint64_t entries = 0;
    uint64_t totalSize = 0;
    uint64_t totalApparentSize = 0;
    uint64_t volumeUsed = 0;
    uint64_t fileBytes = 0;
  };
  /// Where the earlier trees come from: the store of kept scans.
  class EarlierScans {
   public:
    virtual ~EarlierScans() = default;
    /// The kept scans of `root`, newest first.
    virtual std::vector<EarlierScan> List(const std::string& root) = 0;
    /// The tree of the kept scan `id`; fails with the store's own message.
    virtual Result<std::shared_ptr<const Tree>> Open(const std::string& id) = 0;
  };
  /// Not bound; set before the page loads. Without it the kept store (SetKeptStore) answers.
  void SetEarlierScans(std::shared_ptr<EarlierScans> scans);

  /// Compares the tree of `root` with the kept scan `id` from now on; "" turns comparing off.
  /// Fails with "kept scan not found" when `root` has no kept scan `id`.
  Result<void> SetCompareScan(const std::string& root, const std::string& id);
  /// The kept scan the tree of `root` is compared with (see EarlierScan), or null. Unless
  /// SetCompareScan chose: a finished tree that a scan made compares with the newest kept scan
  /// of its root that was there when the scan began; an imported or kept tree with the newest
  /// one made before it.
  Result<RawJson> GetCompareScan(const std::string& root);
  /// The largest changes below `root` since the scan compared with (see FindWhatChanged):
  /// {"root", "earlier": the kept scan, "total": row, "folders": [row, ...], "files": [row, ...]}.
  /// Fails with "nothing to compare". A newer call cancels this one ("context canceled").
  Result<RawJson> GetWhatChanged(const std::string& root, bool apparent, int limit);

  /// Waits until every scan this App started in the background has returned. The programs
  /// never wait (a running scan ends with the process); tests do, to know a scan is over.
  void WaitForBackgroundScans();

 private:
  HostContext context();
  /// The context of a scan whose reports reach the page as events, ended with this App's life.
  ScanContext scanContext();
  /// `withExclusions` false: this scan leaves nothing out.
  void startScan(const std::string& path, bool withExclusions = true);
  std::shared_ptr<const ExclusionRules> exclusions();
  Result<void> saveSettings(const UserSettings& settings);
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
  /// A scan read from an export file, listed while its root holds an imported tree (a scan
  /// made here of that root ends every import of it).
  struct HeldImport {
    std::string id;
    std::string root;
    ImportedScanInfo info;
    /// The tree to put in place when it is chosen; null while it is the one shown, whose tree
    /// is the scanner's (and may change there: a folder read again, an entry trashed).
    std::shared_ptr<Tree> tree;
  };
  std::string importedRecord(const HeldImport& held);
  /// Puts `held` in place under its root; the import shown there until now is held again as it
  /// has become. Under importedMu_.
  Result<void> showImport(HeldImport& held);
  /// Before another tree takes the place of `root`'s: the import shown there, if one is, keeps
  /// its tree as it is now. Under importedMu_.
  void setAsideShownImport(const std::string& root);
  std::shared_ptr<KeptStore> keptStore();
  /// Keeps the finished scan of `root` in `store` and tells the page. (app_history.cc)
  static void keepScan(const Scanner& scanner, KeptStore& store, const HostContext& ctx,
                       const std::string& root, int64_t began);

  std::mutex keptMu_;
  std::shared_ptr<KeptStore> kept_;  // guarded by keptMu_
  struct KeptShown {
    std::weak_ptr<const Tree> tree;
    std::string id;
    int64_t scannedAt = 0;
  };
  std::unordered_map<std::string, KeptShown> keptShown_;  // by root; guarded by keptMu_

  // Comparing (app_compare.cc).
  struct Comparison {
    EarlierScan scan;
    std::shared_ptr<const Tree> earlier;
  };
  /// The comparison in force for the tree `current` cached under `root`, its earlier tree read
  /// the first time it is needed; null when nothing is compared (no kept scan, comparing off,
  /// or the tree is not a finished one).
  std::shared_ptr<const Comparison> comparisonFor(const std::string& root, const Tree& current);
  /// The kept scan the tree `current` of `root` is compared with, without reading it.
  std::optional<EarlierScan> comparedScan(const std::string& root, const Tree& current);
  /// The earlier folder that the folder `id` of `tree` (at `path`) compares with, and the
  /// comparison holding its tree; {null, {}} when nothing is compared.
  std::pair<std::shared_ptr<const Comparison>, EarlierFolder> earlierFolder(const std::string& path,
                                                                            const Tree& tree,
                                                                            NodeId id);
  /// One folder of a cached tree, in the form `encode` writes, compared where comparing is on.
  using FolderEncoder = std::string (*)(const Tree&, NodeId, const std::string&,
                                        const EarlierFolder*);
  Result<RawJson> listFolder(const std::string& path, FolderEncoder encode);
  /// Before a scan of `root` begins: the kept scans already there are what it compares with,
  /// and the tree of the one it will compare with is read meanwhile, on a thread of its own.
  void noteScanStart(const std::string& root);
  /// What SetEarlierScans gave, else the kept store, else null.
  std::shared_ptr<EarlierScans> earlierScans();

  std::mutex compareMu_;
  std::shared_ptr<EarlierScans> earlierScans_;  // guarded by compareMu_
  /// SetCompareScan's choice per root ("" for off); a root without one uses the default.
  std::unordered_map<std::string, std::string> compareChoice_;
  /// The kept scans of each root when its latest scan here began.
  std::unordered_map<std::string, std::vector<std::string>> keptAtScanStart_;
  /// The earlier tree read for each root, kept while it is the one compared with.
  std::unordered_map<std::string, std::shared_ptr<const Comparison>> compared_;
  /// An earlier tree being read while a scan of its root runs (see noteScanStart).
  struct EarlierRead {
    std::string id;
    std::mutex mu;
    std::condition_variable done;
    bool finished = false;             // guarded by mu
    std::shared_ptr<const Tree> tree;  // guarded by mu; null when the read failed
  };
  std::unordered_map<std::string, std::shared_ptr<EarlierRead>> reading_;  // by root
  struct ExportPlan {
    std::shared_ptr<const Tree> tree;
    ExportInfo info;
  };
  /// What an export of the tree under `drivePath` writes, or why there is none to write.
  Result<ExportPlan> exportPlan(const std::string& drivePath);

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
  std::vector<HeldImport> imports_;  // in import order; guarded by importedMu_
  uint64_t importCount_ = 0;         // guarded by importedMu_
  std::string selectedDrive_;        // guarded by importedMu_
  /// When the latest scan of each path began (Unix seconds): the export's date of that scan.
  std::unordered_map<std::string, int64_t> scanBegan_;  // guarded by importedMu_

  /// The finding queries, one slot per kind: a new query cancels the running one of its kind.
  enum QuerySlot { kLargestQuery, kSearchQuery, kKindsQuery, kChangesQuery, kQuerySlots };
  std::shared_ptr<CancelScope> beginQuery(QuerySlot slot);
  std::mutex queriesMu_;
  std::shared_ptr<CancelScope> queries_[kQuerySlots];

  std::shared_ptr<DesktopActions> desktop_;

  /// Shared with the background scans, which may outlive this App by a moment.
  std::shared_ptr<Scanner> scanner_;

  std::mutex ctxMu_;
  HostContext ctx_{nullptr, CancelScope::Make()};

  std::atomic<bool> offersDownloads_{false};
  std::mutex settingsMu_;
  std::shared_ptr<SettingsStore> settingsStore_ = std::make_shared<SettingsStore>("");
  UserSettings settings_;                                 // guarded by settingsMu_
  std::shared_ptr<const ExclusionRules> exclusionRules_;  // guarded by settingsMu_

  struct ScanCount {
    std::mutex mu;
    std::condition_variable idle;
    int running = 0;
  };
  std::shared_ptr<ScanCount> scans_ = std::make_shared<ScanCount>();
};

}  // namespace orvane
