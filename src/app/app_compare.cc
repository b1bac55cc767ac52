// The App's side of comparing a tree with an earlier scan of its root: which kept scan it is
// compared with, that scan's tree (read once, then held while it is the one compared with),
// and the whole-tree view of what changed.
#include <algorithm>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "app/app.h"
#include "base/json_text.h"
#include "base/path.h"
#include "scan/tree.h"

namespace orvane {
namespace {

constexpr const char* kNothingToCompare = "nothing to compare";

// Roots from the page are absolute paths it was given.
Result<void> checkRoot(const std::string& root) {
  if (root.empty() || root.front() != '/' || root.find('\0') != std::string::npos)
    return Error{"not an absolute path: " + root};
  return Ok();
}

void appendScanJson(JsonWriter& w, const App::EarlierScan& s) {
  w.BeginObject();
  w.Key("id").String(s.id);
  w.Key("root").String(s.root);
  w.Key("scannedAt").Int(s.scannedAt);
  w.Key("entries").Uint(s.entries);
  w.Key("totalSize").Uint(s.totalSize);
  w.Key("totalApparentSize").Uint(s.totalApparentSize);
  w.Key("volumeUsed").Uint(s.volumeUsed);
  w.Key("fileBytes").Uint(s.fileBytes);
  w.EndObject();
}

// The store of kept scans, as comparing reads it.
class KeptStoreScans : public App::EarlierScans {
 public:
  explicit KeptStoreScans(std::shared_ptr<KeptStore> store) : store_(std::move(store)) {}
  std::vector<App::EarlierScan> List(const std::string& root) override {
    std::vector<App::EarlierScan> out;
    auto kept = store_->List(root);
    if (!kept) return out;
    for (const KeptScan& k : *kept)
      out.push_back({k.id, k.root, k.scannedAt, k.entries, k.totalSize, k.totalApparentSize,
                     k.volumeUsed, k.fileBytes});
    return out;
  }
  Result<std::shared_ptr<const Tree>> Open(const std::string& id) override {
    auto scan = store_->Load(id);
    if (!scan) return Error{scan.error()};
    return std::shared_ptr<const Tree>(std::move(scan->tree));
  }

 private:
  std::shared_ptr<KeptStore> store_;
};

}  // namespace

std::shared_ptr<App::EarlierScans> App::earlierScans() {
  {
    std::lock_guard lock(compareMu_);
    if (earlierScans_) return earlierScans_;
  }
  auto store = keptStore();
  return store ? std::make_shared<KeptStoreScans>(std::move(store)) : nullptr;
}

void App::SetEarlierScans(std::shared_ptr<EarlierScans> scans) {
  std::lock_guard lock(compareMu_);
  earlierScans_ = std::move(scans);
  compared_.clear();
  reading_.clear();
}

void App::noteScanStart(const std::string& root) {
  std::shared_ptr<EarlierScans> store = earlierScans();
  std::vector<std::string> ids;
  if (store)
    for (const EarlierScan& s : store->List(root)) ids.push_back(s.id);
  std::shared_ptr<EarlierRead> read;
  {
    std::lock_guard lock(compareMu_);
    keptAtScanStart_[root] = ids;
    // The scan that begins compares with the user's choice, else with the newest kept now.
    std::string id = ids.empty() ? std::string() : ids.front();
    if (auto it = compareChoice_.find(root); it != compareChoice_.end()) id = it->second;
    auto held = compared_.find(root);
    auto under = reading_.find(root);
    if (id.empty() || (held != compared_.end() && held->second->scan.id == id) ||
        (under != reading_.end() && under->second->id == id))
      return;
    read = std::make_shared<EarlierRead>();
    read->id = id;
    reading_[root] = read;
  }
  // A kept scan of a million entries takes a second to read: done while the walk runs, the
  // first listing after it need not wait. The thread holds its own share of what it reads,
  // and counts as a background scan so that no one ends the program under it unawares.
  auto scans = scans_;
  {
    std::lock_guard lock(scans->mu);
    ++scans->running;
  }
  try {
    std::thread([store, read, scans] {
      auto tree = store->Open(read->id);
      {
        std::lock_guard lock(read->mu);
        if (tree) read->tree = std::move(*tree);
        read->finished = true;
      }
      read->done.notify_all();
      std::lock_guard lock(scans->mu);
      if (--scans->running == 0) scans->idle.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    std::lock_guard lock(scans->mu);
    if (--scans->running == 0) scans->idle.notify_all();
    std::lock_guard compare(compareMu_);
    reading_.erase(root);
  }
}

std::optional<App::EarlierScan> App::comparedScan(const std::string& root, const Tree& current) {
  // A tree still growing, or left partial, would show all it has not seen yet as gone.
  if (!current.complete() || scanner_->IsDriveScanning(root)) return std::nullopt;
  std::shared_ptr<EarlierScans> store = earlierScans();
  std::optional<std::string> choice;
  std::optional<std::vector<std::string>> atStart;
  {
    std::lock_guard lock(compareMu_);
    if (auto it = compareChoice_.find(root); it != compareChoice_.end()) choice = it->second;
    if (auto it = keptAtScanStart_.find(root); it != keptAtScanStart_.end()) atStart = it->second;
  }
  if (!store || (choice && choice->empty())) return std::nullopt;
  const std::vector<EarlierScan> kept = store->List(root);
  if (choice) {
    for (const EarlierScan& s : kept)
      if (s.id == *choice) return s;
    return std::nullopt;  // forgotten since
  }
  if (auto imported = scanner_->ImportedScan(root)) {
    // A tree read back (a kept scan opened, or an export imported): the newest scan before it.
    if (imported->scanTime == kZeroTime) return std::nullopt;
    for (const EarlierScan& s : kept)
      if (s.scannedAt < imported->scanTime) return s;
    return std::nullopt;
  }
  // A tree scanned here: the newest of the scans kept before this one began (its own kept copy
  // comes later, whatever the clock says).
  if (!atStart) return std::nullopt;
  for (const EarlierScan& s : kept)
    if (std::find(atStart->begin(), atStart->end(), s.id) != atStart->end()) return s;
  return std::nullopt;
}

std::shared_ptr<const App::Comparison> App::comparisonFor(const std::string& root,
                                                          const Tree& current) {
  auto scan = comparedScan(root, current);
  {
    std::lock_guard lock(compareMu_);
    if (!scan) {
      compared_.erase(root);
      reading_.erase(root);
      return nullptr;
    }
    auto it = compared_.find(root);
    if (it != compared_.end() && it->second->scan.id == scan->id) return it->second;
  }
  std::shared_ptr<EarlierRead> read;
  {
    std::lock_guard lock(compareMu_);
    if (auto it = reading_.find(root); it != reading_.end()) {
      if (it->second->id == scan->id) read = it->second;
      reading_.erase(it);
    }
  }
  std::shared_ptr<const Tree> earlier;
  if (read) {
    // Read ahead while the scan ran: waited for, never read twice.
    std::unique_lock lock(read->mu);
    read->done.wait(lock, [&] { return read->finished; });
    earlier = read->tree;
  }
  if (!earlier) {
    std::shared_ptr<EarlierScans> store = earlierScans();
    if (!store) return nullptr;
    // Read outside the lock: a kept scan of a million entries takes a second, and listings of
    // other roots need not wait for it.
    auto tree = store->Open(scan->id);
    if (!tree) return nullptr;
    earlier = std::move(*tree);
  }
  auto made = std::make_shared<const Comparison>(Comparison{std::move(*scan), std::move(earlier)});
  std::lock_guard lock(compareMu_);
  compared_[root] = made;
  return made;
}

std::pair<std::shared_ptr<const App::Comparison>, EarlierFolder> App::earlierFolder(
    const std::string& path, const Tree& tree, NodeId id) {
  const std::string root = scanner_->findDriveRoot(CleanPath(path));
  if (root.empty()) return {};
  auto comparison = comparisonFor(root, tree);
  if (!comparison) return {};
  const Tree& earlier = *comparison->earlier;
  return {comparison, EarlierFolder{&earlier, MatchFolder(tree, id, earlier)}};
}

Result<void> App::SetCompareScan(const std::string& requested, const std::string& id) {
  if (auto ok = checkRoot(requested); !ok) return ok;
  const std::string root = CleanPath(requested);
  std::shared_ptr<EarlierScans> store = earlierScans();
  if (!id.empty()) {
    bool known = false;
    if (store)
      for (const EarlierScan& s : store->List(root)) known |= s.id == id;
    if (!known) return Error{kKeptScanNotFound};
  }
  std::lock_guard lock(compareMu_);
  compareChoice_[root] = id;
  return Ok();
}

Result<RawJson> App::GetCompareScan(const std::string& requested) {
  if (auto ok = checkRoot(requested); !ok) return Error{ok.error()};
  const std::string root = CleanPath(requested);
  auto tree = scanner_->CachedTree(root);
  if (!tree) return RawJson{"null"};
  auto scan = comparedScan(root, *tree);
  if (!scan) return RawJson{"null"};
  JsonWriter w;
  appendScanJson(w, *scan);
  return RawJson{w.Take()};
}

Result<RawJson> App::GetWhatChanged(const std::string& requested, bool apparent, int limit) {
  auto scope = beginQuery(kChangesQuery);
  if (auto ok = checkRoot(requested); !ok) return Error{ok.error()};
  const std::string root = CleanPath(requested);
  auto found = scanner_->FindFolder(root);
  if (!found || found->second != found->first->root()) return Error{kNothingToCompare};
  const Tree& current = *found->first;
  auto comparison = comparisonFor(root, current);
  if (!comparison) return Error{kNothingToCompare};
  const Tree& earlier = *comparison->earlier;
  const WhatChanged changes = FindWhatChanged(current, current.root(), earlier, earlier.root(),
                                              limit, apparent, [&] { return scope->Cancelled(); });
  if (changes.stopped) return Error{kScanCancelled};
  JsonWriter w;
  w.BeginObject();
  w.Key("root").String(root);
  w.Key("earlier");
  appendScanJson(w, comparison->scan);
  std::string total;
  AppendChangeRowJson(total, current, earlier, changes.total);
  w.Key("total").Raw(total);
  w.Key("folders").Raw(ChangeRowsJson(current, earlier, changes.folders));
  w.Key("files").Raw(ChangeRowsJson(current, earlier, changes.files));
  w.EndObject();
  return RawJson{w.Take()};
}

}  // namespace orvane
