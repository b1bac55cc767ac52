// The Scanner's side of imported trees, kept apart from the scan itself.
#include "scan/scanner.h"
#include "scan/tree.h"

namespace orvane {

// Swaps the tree into the cache and records its import details under one exclusive hold of
// cacheMu, so the lookups below, which take it shared, see both changes or neither.
Result<void> Scanner::PlaceImportedTree(const std::shared_ptr<Tree>& tree, ImportedScanInfo info,
                                        std::optional<FileIdentity> root) {
  if (!tree) return Error{"no tree to place"};
  const std::string key = tree->rootPath();
  if (IsDriveScanning(key)) return Error{"a scan of " + key + " is running"};
  info.rootPath = key;
  // The reader keeps no partial tree: an import is whole, and its listings must not say
  // otherwise.
  tree->markComplete();
  // Locals are destroyed in reverse order, so this must stay declared before the lock: the old
  // tree's last reference may go here, after cacheMu is released.
  std::shared_ptr<Tree> replaced;  // freed outside the lock
  std::unique_lock lock(cacheMu);
  // Sweeps out records of every path, not just this one, whose tree was dropped or replaced; an
  // expired weak pointer locks to null and so matches no cached tree.
  std::erase_if(imported, [&](const auto& entry) {
    auto it = cache.find(entry.first);
    return it == cache.end() || it->second != entry.second.tree.lock();
  });
  auto& slot = cache[key];
  replaced = std::exchange(slot, tree);
  imported[key] = Imported{tree, std::move(info)};
  if (root)
    rootSeen_[key] = RootSeen{tree, *root};
  else
    rootSeen_.erase(key);
  return Ok();
}

std::optional<FileIdentity> Scanner::ScannedRootIdentity(const std::string& path) const {
  // Holding the tree keeps its address from being reused while rootIdentity compares against it.
  auto tree = cachedTree(path);
  return tree ? rootIdentity(path, tree.get()) : std::nullopt;
}

std::optional<ImportedScanInfo> Scanner::ImportedScan(const std::string& path) const {
  std::shared_lock lock(cacheMu);
  auto it = imported.find(path);
  if (it == imported.end()) return std::nullopt;
  auto c = cache.find(path);
  // If "/a" was imported and then scanned, the cache holds the scan's tree, so the leftover record
  // answers nothing.
  if (c == cache.end() || c->second != it->second.tree.lock()) return std::nullopt;
  return it->second.info;
}

std::shared_ptr<Tree> Scanner::ImportedTree(const std::string& path) const {
  std::shared_lock lock(cacheMu);
  auto it = imported.find(path);
  if (it == imported.end()) return nullptr;
  auto c = cache.find(path);
  if (c == cache.end() || c->second != it->second.tree.lock()) return nullptr;
  return c->second;
}

std::shared_ptr<const Tree> Scanner::CachedTree(const std::string& path) const {
  return cachedTree(path);
}

}  // namespace orvane
