/*
 * Answers the page's requests: each call checks its input, asks the scanner or the desktop layer,
 * and returns JSON text, a plain value or an error, while scan progress and search rows travel as
 * events through the host. Scans begun by startScan run on detached threads that own shares of
 * what they use, and a shared count lets WaitForBackgroundScans outlast them. Several imports may
 * have the same root: the scanner holds the tree of the one shown, and imports_ keeps the trees of
 * the others. startup supplies the context that scans and queries read, so it comes before them.
 */
#include "app/app.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "app/version.h"
#include "base/json_text.h"
#include "base/path.h"
#include "scan/find_queries.h"
#include "scan/listing.h"
#include "scan/protection.h"
#include "scan/scan_export.h"
#include "scan/scan_import.h"
#include "scan/tree.h"
#include "scan/treemap_query.h"
#include "system/desktop_actions.h"
#include "system/volumes.h"

namespace orvane {

namespace {

// A scan's reports as the page hears them: a tick as "scan:progress" [progress], a live listing
// as "scan:contents" [listing], the end as the pair of both.
class ScanEvents : public ScanObserver {
 public:
  explicit ScanEvents(HostContext host) : host_(std::move(host)) {}

  void Progress(const ScanProgress& progress) override {
    host_.Emit("scan:progress", argumentList(ToJson(progress)));
  }
  void Listing(std::string listingJson) override {
    host_.Emit("scan:contents", argumentList(std::move(listingJson)));
  }
  // The last progress goes out before the final listing, so the page has the closing totals when
  // the listing arrives.
  void Done(const ScanProgress& final, std::string listingJson) override {
    Progress(final);
    Listing(std::move(listingJson));
  }

 private:
  // An event's argument list around one JSON value. A root's listing can be hundreds of
  // megabytes, so the text is wrapped where it lies rather than copied into a new string.
  static std::string argumentList(std::string json) {
    // Works on the string's own buffer: {"a":1} becomes [{"a":1}], an argument list with one
    // element.
    json.insert(json.begin(), '[');
    json += ']';
    return json;
  }

  // A copy, so a scan that outlives the App can still emit through it.
  HostContext host_;
};

// An imported tree describes some machine's folders, perhaps not this one's. The export format
// carries no device number we could compare (our exporter writes none, and ncdu's "dev" numbers
// are only meaningful on the machine that wrote them), so the rule is what can be checked here:
// the tree's root exists on this machine and is a folder, reached without following a symbolic
// link at its last step. Then opening, revealing, Trash and rescan act on what is really there,
// and each of them still fails on its own when a path inside is gone.
bool diskActionsAllowed(const std::string& root) {
  // lstat describes a link itself, so a root that is a symbolic link fails the S_ISDIR test. Any
  // lstat error, such as a missing path or a parent that cannot be searched, also answers no.
  struct stat st;
  return ::lstat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::shared_ptr<App> App::NewApp() {
  // The engine reads no mount table: the system layer's list of pseudo file systems and
  // automount points is handed to it, as the protection policy is.
  auto scanner = std::make_shared<Scanner>(nullptr, PseudoFileSystemDevices);
  scanner->SetJoinedDevices(JoinedVolumeDevices);
  return std::make_shared<App>(std::move(scanner));
}

App::App(std::shared_ptr<Scanner> scanner, std::shared_ptr<DesktopActions> desktop)
    : desktop_(std::move(desktop)), scanner_(std::move(scanner)) {}

App::~App() = default;

void App::startup(HostContext ctx) {
  std::lock_guard lock(ctxMu_);
  ctx_ = std::move(ctx);
}

// Hands out a copy, so callers use the host without holding ctxMu_ and a later startup cannot
// change the context under them.
HostContext App::context() {
  std::lock_guard lock(ctxMu_);
  return ctx_;
}

// One snapshot of the context feeds both the observer and the life scope, so the scan's events and
// its cancellation belong to the same host.
ScanContext App::scanContext() {
  auto host = context();
  return ScanContext{std::make_shared<ScanEvents>(host), host.life};
}

// Starts a scan of path on its own detached thread and returns at once. Everything the thread
// needs is copied or shared into its closure beforehand. Throws std::system_error when no thread
// can be started, after taking the scan out of the running count again.
void App::startScan(const std::string& path, bool withExclusions) {
  // The task reads the scanner and the context now and owns its share of both, so it never
  // depends on this App still being there.
  auto scanner = scanner_;
  auto ctx = scanContext();
  if (withExclusions) ctx.exclusions = exclusions();
  auto scans = scans_;
  noteScanStart(path);
  auto kept = keptStore();
  const auto began = static_cast<int64_t>(std::time(nullptr));
  {
    // exportPlan reads this time back as the timestamp of a saved scan. A later scan of the same
    // path overwrites it.
    std::lock_guard lock(importedMu_);
    scanBegan_[path] = began;
  }
  {
    // Counted before the thread exists, so a WaitForBackgroundScans call made just after startScan
    // cannot find zero while the thread is still starting.
    std::lock_guard lock(scans->mu);
    ++scans->running;
  }
  // Must run exactly once for each increment, on the thread's path or on the failure path below.
  // With two scans running, the first to end takes the count from 2 to 1 and wakes nobody; the
  // second reaches 0 and wakes the waiters. It holds its own share of scans, so it works after the
  // App is gone.
  auto finished = [scans] {
    std::lock_guard lock(scans->mu);
    if (--scans->running == 0) scans->idle.notify_all();
  };
  try {
    std::thread([scanner, ctx, path, finished, kept, host = context(), began] {
      // The scan's outcome reaches the page through its events only.
      const bool done = scanner->ScanDrive(ctx, path).ok();
      // After the final listing went out, on this scan's own thread.
      if (done && kept) keepScan(*scanner, *kept, host, path, began);
      // Comes after keepScan, so a waiter also waits for the scan to be kept, not just for the
      // walk to end.
      finished();
    }).detach();
  } catch (const std::system_error&) {
    finished();
    throw;
  }
}

// Returns at once when nothing runs. The condition is tested again under the lock after each wake,
// so a scan started in the meantime prolongs the wait.
void App::WaitForBackgroundScans() {
  std::unique_lock lock(scans_->mu);
  scans_->idle.wait(lock, [&] { return scans_->running == 0; });
}

void App::CancelScan() { scanner_->CancelScan(); }

Result<void> App::CopyToClipboard(const std::string& text) {
  if (auto host = context().host) host->SetClipboardText(text);
  return Ok();
}

// Gives a query its cancel scope and cancels the one that held the same slot. A new search thus
// ends the search before it but leaves a running largest-files query alone. The context's life
// scope is used without a null check, so it must be set by then.
std::shared_ptr<CancelScope> App::beginQuery(QuerySlot slot) {
  auto scope = context().life->Derive();
  std::shared_ptr<CancelScope> previous;
  {
    std::lock_guard lock(queriesMu_);
    previous = std::exchange(queries_[slot], scope);
  }
  // Cancelled after queriesMu_ is released, so nothing the cancellation sets off runs under that
  // lock. The exchange gave each caller a different previous scope, so two callers at once do not
  // cancel the same one.
  if (previous) previous->Cancel();
  return scope;
}

// Rows reach the page in find:results events as they are found; the returned value carries just
// the counts. The caller's query number is repeated in both, so the page can tell the rows of one
// search from those of another.
Result<RawJson> App::FindByName(const std::string& path, const std::string& pattern, int query,
                                bool apparent) {
  auto scope = beginQuery(kSearchQuery);
  auto found = scanner_->FindFolder(path);
  if (!found) return Error{found.error()};
  const auto& [tree, id] = *found;
  auto ctx = context();
  auto event = [&](const std::string& rows, uint64_t total, bool done) {
    JsonWriter w;
    // Without spaces, the keys and punctuation take 42 bytes, the query number up to 11 and the
    // total up to 20. That makes 73 at most, so 80 spares a second allocation.
    w.Reserve(rows.size() + 80);
    w.BeginArray().BeginObject();
    w.Key("query").Int(query);
    w.Key("rows").Raw(rows);
    w.Key("total").Uint(total);
    w.Key("done").Bool(done);
    w.EndObject().EndArray();
    ctx.Emit("find:results", w.Take());
  };
  const int64_t total = SearchNames(
      *tree, id, NamePattern(pattern), {}, [&] { return scope->Cancelled(); },
      [&](const std::string& rows, uint64_t total) { event(rows, total, false); }, apparent);
  // A negative total marks a search that was stopped. It leaves here, before the closing event, so
  // the page gets no done for it.
  if (total < 0) return Error{kScanCancelled};
  // The closing event carries no rows, just the final total and done. It goes out even when
  // nothing matched.
  event("[]", static_cast<uint64_t>(total), true);
  JsonWriter w;
  w.BeginObject();
  w.Key("query").Int(query);
  w.Key("total").Uint(static_cast<uint64_t>(total));
  w.Key("shown").Uint(std::min<uint64_t>(static_cast<uint64_t>(total), kSearchRowCap));
  w.EndObject();
  return RawJson{w.Take()};
}

Result<RawJson> App::GetLargest(const std::string& path, const std::string& kind, bool apparent) {
  auto scope = beginQuery(kLargestQuery);
  // A name that matches no kind leaves -1, which is passed on as it is and not reported as an
  // error.
  int kindIndex = -1;
  for (int k = 0; k < kFileKindCount; ++k)
    if (FileKindName(static_cast<FileKind>(k)) == kind) kindIndex = k;
  auto found = scanner_->FindFolder(path);
  if (!found) return Error{found.error()};
  const auto& [tree, id] = *found;
  std::string json = LargestJson(
      *tree, id, path, 100, kindIndex, [&] { return scope->Cancelled(); }, apparent);
  // An empty string stands for a cancelled walk, so a result without files must still be some JSON
  // text.
  if (json.empty()) return Error{kScanCancelled};
  return RawJson{std::move(json)};
}

Result<RawJson> App::GetSpaceByKind(const std::string& path, bool apparent) {
  auto scope = beginQuery(kKindsQuery);
  auto found = scanner_->FindFolder(path);
  if (!found) return Error{found.error()};
  const auto& [tree, id] = *found;
  std::string json = SpaceByKindJson(
      *tree, id, path, [&] { return scope->Cancelled(); }, apparent);
  if (json.empty()) return Error{kScanCancelled};
  return RawJson{std::move(json)};
}

Result<std::vector<DriveInfo>> App::GetDrives() {
  auto scanner = scanner_;
  auto drives =
      orvane::GetDrives([&](const std::string& path) { return scanner->IsDriveScanned(path); });
  // Kept scans are an extra here: with no store or an unreadable list, the drives are returned
  // without keptScanAt.
  if (auto kept = keptStore(); kept && drives) {
    if (auto scans = kept->List()) {
      for (auto& d : *drives) {
        // Takes the first record whose root matches, so it is the newest only as long as List puts
        // newer scans first.
        auto newest = std::find_if(scans->begin(), scans->end(),
                                   [&](const KeptScan& k) { return k.root == CleanPath(d.path); });
        if (newest != scans->end()) d.keptScanAt = newest->scannedAt;
      }
    }
  }
  return drives;
}

// Shared path of both listing calls, which differ just in the encoder. The encoder gets a null
// pointer when there is no earlier scan to compare with, so it must accept one.
Result<RawJson> App::listFolder(const std::string& requested, FolderEncoder encode) {
  auto path = CheckedPath::Check(requested);
  if (!path) return Error{path.error()};
  auto found = scanner_->FindFolder(path->str());
  if (!found) return Error{found.error()};
  const auto& [tree, id] = *found;
  const auto [comparison, earlier] = earlierFolder(path->str(), *tree, id);
  return RawJson{encode(*tree, id, path->str(), comparison ? &earlier : nullptr)};
}

Result<RawJson> App::GetFolderContents(const std::string& path) {
  return listFolder(path, FolderContentsJson);
}

Result<RawJson> App::GetFolderListing(const std::string& path) {
  return listFolder(path, FolderListingJson);
}

// Copies the list under the lock and builds the records outside it, since each record asks the
// scanner and the disk. No records give null, and two give [{...},{...}].
RawJson App::GetImportedScans() {
  std::vector<HeldImport> held;
  {
    std::lock_guard lock(importedMu_);
    held = imports_;
  }
  std::string out;
  std::vector<std::string> ended;
  for (const auto& scan : held) {
    std::string record = importedRecord(scan);
    if (record.empty()) {
      ended.push_back(scan.id);  // a scan made here took its root's place
      continue;
    }
    out += out.empty() ? "[" : ",";
    out += record;
  }
  if (!ended.empty()) {
    // Their trees go: nothing lists them, so nothing can choose them again.
    std::lock_guard lock(importedMu_);
    // Matched by id, not by position, because imports_ may have changed since it was copied.
    std::erase_if(imports_, [&](const HeldImport& h) {
      return std::find(ended.begin(), ended.end(), h.id) != ended.end();
    });
  }
  return RawJson{out.empty() ? "null" : out + "]"};
}

// The JSON record of one import, or an empty string when its root no longer shows an imported scan
// or no tree is left. Takes no lock itself, so it can be called with importedMu_ held, as
// OpenImportedScan does.
std::string App::importedRecord(const HeldImport& held) {
  auto shown = scanner_->ImportedScan(held.root);
  if (!shown) return {};
  // A shown import has given its tree to the scanner, so the tree is fetched there. One that waits
  // behind another import of the same root still has its own.
  std::shared_ptr<const Tree> tree =
      shown->scanId == held.id ? scanner_->CachedTree(held.root) : held.tree;
  if (!tree) return {};
  const ImportedScanInfo& info = held.info;
  std::string out = "{\"path\":";
  AppendAnswer(out, held.root);
  out += ",\"imported\":true,\"scanTime\":";
  out += std::to_string(info.scanTime == kZeroTime ? 0 : info.scanTime);
  out += ",\"progname\":";
  AppendAnswer(out, info.progname);
  out += ",\"progver\":";
  AppendAnswer(out, info.progver);
  out += ",\"entries\":" + std::to_string(info.entries);
  out += ",\"size\":" + std::to_string(tree->node(tree->root()).sizes().disk);
  out += ",\"diskActions\":";
  AppendAnswer(out, diskActionsAllowed(held.root));
  out += ",\"id\":";
  AppendAnswer(out, held.id);
  out += "}";
  return out;
}

// Takes a share of the shown import's tree back into imports_ before another import replaces it.
// The caller must hold importedMu_. An empty scanId matches no entry, as the ids here have the
// form import-N.
void App::setAsideShownImport(const std::string& root) {
  auto shown = scanner_->ImportedScan(root);
  if (!shown || shown->scanId.empty()) return;
  for (auto& held : imports_) {
    if (held.id == shown->scanId && !held.tree) held.tree = scanner_->ImportedTree(root);
  }
}

// Makes held the import the scanner shows for its root, and does nothing if it already is. The
// caller must hold importedMu_, because the import shown until now is changed in imports_.
Result<void> App::showImport(HeldImport& held) {
  if (auto shown = scanner_->ImportedScan(held.root); shown && shown->scanId == held.id)
    return Ok();
  if (!held.tree) return Error{"imported scan not found"};
  // Has to come before the placing: afterwards the scanner no longer has the old tree, and that
  // import could not be chosen again.
  setAsideShownImport(held.root);
  if (auto placed = scanner_->PlaceImportedTree(held.tree, held.info); !placed) return placed;
  // Let go only after the placing succeeded, so an import that could not be placed keeps its tree
  // and can be tried again.
  held.tree.reset();
  return Ok();
}

// Reads the file before taking importedMu_, so a large import does not hold up other calls. The
// new import is shown at once, announced by scan:imported, and also returned as a record.
Result<RawJson> App::ImportScanFile(const std::string& path) {
  if (auto checked = CheckedPath::Check(path); !checked) return Error{checked.error()};
  auto scan = orvane::ImportScanFile(path);
  if (!scan) return Error{path + ": " + scan.error()};
  HeldImport held;
  {
    std::lock_guard lock(importedMu_);
    held.id = "import-" + std::to_string(++importCount_);
    held.root = scan->tree->rootPath();
    held.info = std::move(scan->info);
    // The root is taken from the tree itself, so the info, the held entry and the scanner's
    // lookups all use the same spelling.
    held.info.rootPath = held.root;
    held.info.scanId = held.id;
    held.tree = std::move(scan->tree);
    if (auto shown = showImport(held); !shown) return Error{path + ": " + shown.error()};
    // Added after showImport, so a failed import never enters the list and the stored copy holds
    // no second share of the tree.
    imports_.push_back(held);
  }
  std::string record = importedRecord(held);
  // The lock is released by now, so a scan of the same root may already have taken the import's
  // place.
  if (record.empty()) return Error{path + ": the imported tree was replaced at once"};
  context().Emit("scan:imported", "[" + record + "]");
  return RawJson{std::move(record)};
}

// Keeps the lock from the search to the end of showImport, because held points into imports_. The
// root is copied out so that the listing can be built without the lock.
Result<RawJson> App::OpenImportedScan(const std::string& id) {
  std::string root;
  {
    std::lock_guard lock(importedMu_);
    auto held = std::find_if(imports_.begin(), imports_.end(),
                             [&](const HeldImport& h) { return h.id == id; });
    if (held == imports_.end() || importedRecord(*held).empty())
      return Error{"imported scan not found"};
    if (auto shown = showImport(*held); !shown) return Error{shown.error()};
    root = held->root;
  }
  return GetFolderContents(root);
}

void App::SelectDrive(const std::string& drivePath) {
  std::lock_guard lock(importedMu_);
  selectedDrive_ = drivePath;
}

std::string App::SelectedDrive() {
  std::lock_guard lock(importedMu_);
  return selectedDrive_;
}

// Refuses a root that has no tree, is still being scanned or was scanned only in part, so a saved
// file describes a whole scan. The plan carries its own share of the tree, which stays valid if a
// new scan replaces it while the file is written.
Result<App::ExportPlan> App::exportPlan(const std::string& drivePath) {
  auto tree = scanner_->CachedTree(drivePath);
  if (!tree) return Error{drivePath + " has not been scanned"};
  if (scanner_->ScanningDrive() == drivePath) {
    return Error{"the scan of " + drivePath + " is still running"};
  }
  if (scanner_->IsDrivePartial(drivePath)) {
    return Error{"the scan of " + drivePath + " did not finish: scan it again to save it"};
  }
  ExportInfo info;
  info.rootName = tree->rootPath();
  info.progver = std::string(AppVersion);
  // An import keeps the time written in its file. Other scans use the start time noted by
  // startScan, and without one the timestamp stays at its default.
  if (auto imported = scanner_->ImportedScan(drivePath)) {
    info.timestamp = imported->scanTime;
  } else {
    std::lock_guard lock(importedMu_);
    if (auto it = scanBegan_.find(drivePath); it != scanBegan_.end()) info.timestamp = it->second;
  }
  return ExportPlan{std::move(tree), std::move(info)};
}

Result<void> App::SaveScan(const std::string& drivePath, const std::string& file) {
  if (auto checked = CheckedPath::Check(file); !checked) return Error{checked.error()};
  auto plan = exportPlan(drivePath);
  if (!plan) return Error{plan.error()};
  const auto& [tree, info] = *plan;

  // Written beside the target and renamed over it once whole.
  std::string temp = file + ".partial-XXXXXX";
  // The temporary file lies in the target's folder, so the rename stays within one file system and
  // replaces the target in a single step.
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return Error{file + ": " + std::strerror(errno)};
  // mkostemp creates the file readable by its owner alone; this gives the saved scan the usual
  // permissions.
  fchmod(fd, 0644);
  auto written = ExportTree(*tree, info, FdExportSink(fd));
  // Closes in every case, and counts a close error as a failed write because some file systems
  // report one only then. An earlier error is kept, since it tells more.
  if (::close(fd) != 0 && written) written = Error{std::strerror(errno)};
  if (written && std::rename(temp.c_str(), file.c_str()) != 0)
    written = Error{std::strerror(errno)};
  if (!written) {
    ::unlink(temp.c_str());
    return Error{file + ": " + written.error()};
  }
  return Ok();
}

// Restricts imported trees alone: a path under no known root, or under a root that was not
// imported, passes.
Result<void> App::checkDiskAction(const CheckedPath& path) {
  std::string root = scanner_->findDriveRoot(path.str());
  if (root.empty() || !scanner_->ImportedScan(root)) return Ok();
  if (diskActionsAllowed(root)) return Ok();
  return Error{"the scan of " + root + " was imported and its folder is not on this machine"};
}

std::string App::GetParentPath(const std::string& path) { return orvane::GetParentPath(path); }

Result<RawJson> App::GetTreemap(const std::string& path, int depth, int tileBudget, bool apparent) {
  auto found = scanner_->FindFolder(path);
  if (!found) return Error{found.error()};
  const auto& [tree, id] = *found;
  const auto [comparison, earlier] = earlierFolder(path, *tree, id);
  return RawJson{TreemapJson(*tree, id, path,
                             {.depth = depth, .tileBudget = tileBudget, .apparent = apparent},
                             comparison ? &earlier : nullptr)};
}

Result<RawJson> App::GetUnreadableFolders(const std::string& path) {
  auto found = scanner_->FindFolder(path);
  if (!found) return Error{found.error()};
  const auto& [tree, id] = *found;
  JsonWriter w;
  w.BeginArray();
  for (const auto& [node, error] : tree->unreadableFolders()) {
    // Only those at or below the folder asked for.
    NodeId up = node;
    while (up != kNoNode && up != id) up = tree->node(up).parent;
    if (up == kNoNode) continue;
    w.BeginObject();
    w.Key("path").String(tree->pathOf(node));
    w.Key("reason").String(ErrorReason(error));
    w.EndObject();
  }
  w.EndArray();
  return RawJson{w.Take()};
}

std::string App::GetPlatform() { return orvane::GetPlatform(); }

namespace {

// A language code as the page sends it: a few lower-case letters ("en", "ro").
bool isLanguageCode(std::string_view code) {
  // Refuses "en-US" for its dash and capitals, and "e" for its length. The same test guards what
  // is read from the file and what the page sends.
  return code.size() >= 2 && code.size() <= 8 &&
         std::all_of(code.begin(), code.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// A missing, empty or malformed file gives an empty string, which the caller takes as no pick.
std::string keptLanguage(const std::string& file) {
  std::ifstream in(file);
  std::string code;
  if (!(in >> code) || !isLanguageCode(code)) return "";
  return code;
}

// Written beside and renamed into place, so a reader never sees half a file.
void keepLanguage(const std::string& file, const std::string& code) {
  // Errors here are left to the write below: without the folder the file cannot be opened, and the
  // flush test ends the function.
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
  const std::string temp = file + ".new";
  {
    std::ofstream out(temp, std::ios::trunc);
    out << code << '\n';
    // Leaves before the rename, so a failed write does not replace the earlier pick. The block
    // closes the file before it is renamed.
    if (!out.flush()) return;
  }
  std::filesystem::rename(temp, file, ec);
}

}  // namespace

// A kept pick wins. Without one, fromBrowser gives an empty answer, and otherwise the system's
// language is used. The options are copied so that the file is read outside the lock.
std::string App::GetSystemLanguage() {
  LanguageOptions options;
  {
    std::lock_guard lock(languageMu_);
    options = language_;
  }
  if (!options.pickFile.empty()) {
    if (std::string code = keptLanguage(options.pickFile); !code.empty()) return code;
  }
  return options.fromBrowser ? "" : detectSystemLanguage();
}

// Ignores a malformed code. Only a chosen language is written to the file, but onChange hears of
// both kinds. It is called without languageMu_ held, so it may call back into the language
// methods.
void App::SetLanguage(const std::string& code, bool chosen) {
  if (!isLanguageCode(code)) return;
  LanguageOptions options;
  {
    std::lock_guard lock(languageMu_);
    options = language_;
  }
  if (chosen && !options.pickFile.empty()) {
    // Best effort: a pick that cannot be kept is still shown for this run.
    keepLanguage(options.pickFile, code);
  }
  if (options.onChange) options.onChange(code);
}

void App::SetLanguageOptions(LanguageOptions options) {
  std::lock_guard lock(languageMu_);
  language_ = std::move(options);
}

bool App::HasFullDiskAccess() { return orvane::HasFullDiskAccess(); }

// A path that fails the check answers false instead of an error; IsDrivePartial does the same.
bool App::IsDriveScanned(const std::string& drivePath) {
  return CheckedPath::Check(drivePath).ok() && scanner_->IsDriveScanned(drivePath);
}

bool App::IsDrivePartial(const std::string& drivePath) {
  return CheckedPath::Check(drivePath).ok() && scanner_->IsDrivePartial(drivePath);
}

bool App::IsElevated() { return orvane::IsElevated(); }

// The gate for opening and revealing: the path must be well formed, an import's root must exist
// here, and the entry must be unchanged since the scan. The first failure is returned, and the
// desktop layer is given the checked path, not the raw request.
Result<CheckedPath> App::checkEntryAction(const std::string& requested) {
  auto path = CheckedPath::Check(requested);
  if (!path) return Error{path.error()};
  if (auto ok = checkDiskAction(*path); !ok) return Error{ok.error()};
  if (auto ok = checkUnchangedSinceScan(*path); !ok) return Error{ok.error()};
  return path;
}

Result<void> App::OpenFile(const std::string& requested) {
  auto path = checkEntryAction(requested);
  if (!path) return Error{path.error()};
  return desktop_->OpenFile(*path);
}

void App::OpenFullDiskAccessSettings() { desktop_->OpenFullDiskAccessSettings(); }

Result<void> App::OpenInExplorer(const std::string& requested) {
  auto path = checkEntryAction(requested);
  if (!path) return Error{path.error()};
  return desktop_->Reveal(*path);
}

Result<void> App::RelaunchElevated() {
  auto started = desktop_->RelaunchElevated();
  if (!started) return started;
  // Quits only once the elevated start has succeeded, so a refused one leaves this instance
  // running.
  if (auto host = context().host) host->Quit();
  return Ok();
}

// Unlike checkEntryAction, does not ask that the folder be unchanged since the scan, so a changed
// one can be scanned again.
Result<void> App::RescanDrive(const std::string& requested) {
  auto path = CheckedPath::Check(requested);
  if (!path) return Error{path.error()};
  if (auto ok = checkDiskAction(*path); !ok) return ok;
  auto root = Scanner::ScanRoot(path->str());
  if (!root) return Error{root.error()};
  // The tree there stays cached until the new scan puts its own in place, and comes back if
  // that scan is cancelled.
  startScan(*root);
  return Ok();
}

Result<void> App::RescanFolder(const std::string& requested) {
  auto path = CheckedPath::Check(requested);
  if (!path) return Error{path.error()};
  if (auto ok = checkDiskAction(*path); !ok) return ok;
  // Goes straight to the scanner, past startScan: no thread is started here, no start time is
  // noted, and the outcome comes back as the result.
  return scanner_->RescanFolder(scanContext(), path->str());
}

// Answers with the listing of a finished tree, with the partial listing of a running scan, or with
// null after starting a new one. After null, the page gets its listings from the scan's events.
Result<RawJson> App::ScanFolder(const std::string& requested) {
  auto checked = CheckedPath::Check(requested);
  if (!checked) return Error{checked.error()};
  const std::string& drivePath = checked->str();
  if (scanner_->IsDriveScanned(drivePath)) return GetFolderContents(drivePath);
  if (scanner_->IsDriveScanning(drivePath)) {
    // The partial tree's listing; a failure here only means there is nothing to show yet.
    auto partial = GetFolderContents(drivePath);
    return partial ? std::move(partial) : Result<RawJson>(RawJson{"null"});
  }
  auto root = Scanner::ScanRoot(drivePath);
  if (!root) return Error{root.error()};
  startScan(*root);
  return RawJson{"null"};
}

std::string App::ScanningDrive() { return scanner_->ScanningDrive(); }

}  // namespace orvane
