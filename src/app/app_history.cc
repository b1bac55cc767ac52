// App's side of kept scans: keeping each finished scan, and the bound methods that list, open
// and forget them. The store itself is history/kept_store.h.
#include <sys/statvfs.h>

#include <ctime>

#include "app/app.h"
#include "app/version.h"
#include "base/json_text.h"
#include "base/path.h"
#include "platform/memory.h"
#include "scan/tree.h"

namespace orvane {

void App::SetKeptStore(std::shared_ptr<KeptStore> store) {
  std::lock_guard lock(keptMu_);
  kept_ = std::move(store);
}

// Hands out a share of the store, so callers use it without holding keptMu_ and it outlives a
// replacement by SetKeptStore. It can be null, which each caller has to handle.
std::shared_ptr<KeptStore> App::keptStore() {
  std::lock_guard lock(keptMu_);
  return kept_;
}

// Works through its arguments alone and uses none of App's fields or locks. The outcome is told by
// an event, not a return value.
void App::keepScan(const Scanner& scanner, KeptStore& store, const HostContext& ctx,
                   const std::string& root, int64_t began) {
  // Only the whole tree of this scan: not one a newer scan is building, nor a partial one.
  auto tree = scanner.CachedTree(root);
  if (!tree || !tree->complete() || scanner.IsDriveScanning(root) || scanner.IsDrivePartial(root) ||
      scanner.ImportedScan(root))
    return;
  KeepDetails details;
  details.scanBegan = began;
  details.scannedAt = static_cast<int64_t>(std::time(nullptr));
  // The comparison guards the unsigned subtraction against wrapping. Blocks are counted in units
  // of f_frsize: 1000 blocks with 400 free at 4096 bytes make 2457600 bytes used. If statvfs
  // fails, volumeUsed keeps its default.
  if (struct statvfs fs{}; ::statvfs(root.c_str(), &fs) == 0 && fs.f_blocks >= fs.f_bfree)
    details.volumeUsed = static_cast<uint64_t>(fs.f_blocks - fs.f_bfree) * fs.f_frsize;
  if (auto seen = scanner.ScannedRootIdentity(root)) details.rootIdentity = *seen;
  details.progver = std::string(AppVersion);
  auto kept = store.Keep(*tree, details);
  ReturnFreeMemory();  // the export's and the compressor's buffers
  JsonWriter w;
  w.BeginArray().BeginObject();
  w.Key("root").String(root);
  if (kept)
    w.Key("id").String(kept->id);
  else
    w.Key("error").String(kept.error());
  w.EndObject().EndArray();
  ctx.Emit(kept ? "kept:saved" : "kept:failed", w.Take());
}

// An empty root goes to the store as it is, without CleanPath. Having no store counts as having no
// scans, not as an error.
Result<RawJson> App::GetKeptScans(const std::string& root) {
  auto store = keptStore();
  if (!store) return RawJson{"[]"};
  auto scans = store->List(root.empty() ? root : CleanPath(root));
  if (!scans) return Error{scans.error()};
  std::string out = "[";
  for (const KeptScan& scan : *scans) {
    if (out.size() > 1) out += ',';
    out += KeptScanJson(scan);
  }
  return RawJson{out + "]"};
}

Result<RawJson> App::OpenKeptScan(const std::string& id) {
  auto store = keptStore();
  if (!store) return Error{kKeptScanNotFound};
  auto record = store->Find(id);
  if (!record) return Error{record.error()};
  auto scan = store->Load(id);
  if (!scan) return Error{scan.error()};
  const std::string root = scan->tree->rootPath();
  std::optional<FileIdentity> seen;
  // Inode 0 is read as no identity recorded, and seen then stays empty.
  if (record->rootIdentity.inode != 0) seen = record->rootIdentity;
  // Held weakly, so the note in keptShown_ does not keep a large tree in memory once its owners
  // have let it go.
  std::weak_ptr<const Tree> placed = scan->tree;
  {
    // Setting aside the import now shown and placing the new tree happen under one lock. It is
    // released before keptMu_ is taken, so the two are not nested here.
    std::lock_guard lock(importedMu_);
    setAsideShownImport(root);
    if (auto ok = scanner_->PlaceImportedTree(scan->tree, std::move(scan->info), seen); !ok)
      return Error{ok.error()};
  }
  {
    std::lock_guard lock(keptMu_);
    // Noted only after the tree was placed; a refused tree leaves the earlier note for this root
    // as it was.
    keptShown_[root] = KeptShown{placed, id, record->scannedAt};
  }
  return GetFolderContents(root);
}

RawJson App::GetKeptScanInfo(const std::string& root) {
  const std::string key = root.empty() ? root : CleanPath(root);
  KeptShown shown;
  {
    std::lock_guard lock(keptMu_);
    auto it = keptShown_.find(key);
    if (it == keptShown_.end()) return RawJson{"null"};
    shown = it->second;
  }
  auto tree = scanner_->CachedTree(key);
  // The note counts only while the tree it was made for is still the one cached: a rescan or
  // another import puts a different tree there. A missing tree is tested first, because an expired
  // pointer also locks to null and the two would compare equal.
  if (!tree || tree != shown.tree.lock() || !scanner_->ImportedScan(key)) return RawJson{"null"};
  JsonWriter w;
  w.BeginObject();
  w.Key("id").String(shown.id);
  w.Key("scannedAt").Int(shown.scannedAt);
  w.EndObject();
  return RawJson{w.Take()};
}

Result<void> App::ForgetKeptScan(const std::string& id) {
  auto store = keptStore();
  if (!store) return Error{kKeptScanNotFound};
  return store->Forget(id);
}

// With no store there is nothing to forget, so this succeeds, while ForgetKeptScan has an id it
// cannot find.
Result<void> App::ForgetAllKeptScans() {
  auto store = keptStore();
  return store ? store->ForgetAll() : Ok();
}

}  // namespace orvane
