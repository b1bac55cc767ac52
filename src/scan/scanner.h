// The scan engine: one scan at a time, a cache of scanned trees, live progress, listings.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/folder_path.h"
#include "base/result.h"
#include "scan/import_info.h"
#include "scan/records.h"
#include "scan/scan_observer.h"

namespace orvane {

class Tree;
using NodeId = uint32_t;
struct ScanCounters;
class WalkPool;
class ProtectionPolicy;

/// The message of every failed listing query.
inline constexpr const char* kFileDoesNotExist = "file does not exist";
/// What a cancelled scan returns.
inline constexpr const char* kScanCancelled = "context canceled";

/// The devices (st_dev) of mounted file systems that a scan lists as folders without children
/// and never enters: kernel pseudo file systems (proc, sysfs, ...) and automount points. Asked
/// at the start of every scan, since mounts come and go. The application reads them from the
/// system's mount table; the engine itself reads no mount table.
using ExcludedDevices = std::function<std::vector<uint64_t>()>;

/// The devices, besides the root's own, whose folders a scan of a root walks as part of its
/// volume (macOS joins its system and data volumes through firmlinks). Asked at every scan.
using JoinedDevices = std::function<std::vector<uint64_t>(const std::string& root)>;

class Scanner {
 public:
  /// `policy` decides which folders stay unopened (none on Linux); null uses the platform's.
  /// `excluded` gives the devices never entered; null enters every device.
  explicit Scanner(std::shared_ptr<const ProtectionPolicy> policy = nullptr,
                   ExcludedDevices excluded = nullptr);
  /// A scanner on its own walk pool (benchmarks compare pool sizes); null policy protects nothing.
  Scanner(std::shared_ptr<const ProtectionPolicy> policy, std::shared_ptr<WalkPool> pool,
          ExcludedDevices excluded = nullptr);
  ~Scanner();
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  /// The root a scan of `path` uses: cleaned once ("/a/./b//" is "/a/b"), so the cache key, the
  /// records and later lookups all agree. Fails with a message for the page when `path` is
  /// not an existing folder.
  static Result<std::string> ScanRoot(const std::string& path);

  /// Runs one whole scan of `path` (cleaned by ScanRoot) on the calling thread, reporting its
  /// progress and the root's listing to `ctx`'s observer every 200 ms and its end once (see
  /// ScanObserver). Cancels any running scan first, without waiting for it. Fails with
  /// kScanCancelled when cancelled (by CancelScan, a newer scan, or the end of `ctx`); a
  /// cancelled scan reports no end. A root that is not a folder fails at once, before anything is
  /// cached or reported.
  Result<void> ScanDrive(const ScanContext& ctx, const std::string& path);

  /// Takes the entry at exactly `path` out of every cached tree that holds it, after it was
  /// moved to the Trash: its folder's listing loses it, every folder above it and the scan's
  /// totals lose its size and items, also while that tree is being scanned. A cached root
  /// itself drops its tree. Answers whether any tree held it.
  bool RemoveEntry(const std::string& path);

  /// Walks the folder at `path` of a cached tree again, emitting "scan:progress" and
  /// "scan:contents" for it (drivePath: the folder) as a scan does, then replaces its subtree:
  /// every folder above it changes by the difference. Refused while any scan runs; a scan that
  /// starts meanwhile, or CancelScan, cancels it (kScanCancelled) and the tree stays as it was.
  /// The folder is reached as OpenScannedFolder reaches it and walked through that descriptor:
  /// a folder replaced by a symbolic link is refused, and no path is too long.
  Result<void> RescanFolder(const ScanContext& ctx, const std::string& path);

  /// Sets the source of joined devices; before the first scan.
  void SetJoinedDevices(JoinedDevices joined) { joined_ = std::move(joined); }

  /// Opens the folder `folder` of the cached tree whose root is `root` (see findDriveRoot), from
  /// that root, one name at a time: no symbolic link is followed on the way, and with
  /// `sameDevice` none of the folders on the way is on another volume than the root. The root
  /// must still be the folder its scan began at (same device and inode); an imported tree,
  /// whose file names no inode, is taken as it is found.
  Result<FileDescriptor> OpenScannedFolder(const std::string& root, const std::string& folder,
                                           bool sameDevice) const;

  /// Cancels the running scan, if any, and returns at once. A scan that was to replace a
  /// finished tree of its path (a rescan) gives that tree back to the cache at once.
  void CancelScan();

  /// A tree is cached under exactly `path` and it is not being scanned. Roots are cached under
  /// their cleaned form (ScanRoot).
  bool IsDriveScanned(const std::string& path) const;
  /// A tree is cached under exactly `path`, it is not being scanned, and the scan that made it
  /// did not finish (it was cancelled or superseded).
  bool IsDrivePartial(const std::string& path) const;
  /// The running scan is of exactly `path` (never true for "").
  bool IsDriveScanning(const std::string& path) const;
  /// The root path of the running scan, empty when none.
  std::string ScanningDrive() const;
  /// Drops the cached tree of exactly `path`; a running scan of it goes on.
  void InvalidateCache(const std::string& path);

  /// The listing of the folder whose path is exactly `path`, in any cached tree, during or
  /// after its scan. Fails with kFileDoesNotExist.
  Result<FolderContents> GetFolderContents(const std::string& path) const;
  /// The same listing, encoded as JSON (the binding's fast path).
  Result<std::string> GetFolderContentsJson(const std::string& path) const;
  /// The same listing in its compact form (columns, no path per entry): see kListingFolder.
  Result<std::string> GetFolderListingJson(const std::string& path) const;

  /// The tree and node of the folder whose path is exactly `path`, as GetFolderContents finds
  /// it, for queries of their own (the treemap). Holding the tree keeps it alive.
  Result<std::pair<std::shared_ptr<Tree>, NodeId>> FindFolder(const std::string& path) const {
    return lookupFolder(path);
  }

  /// The cache key of the deepest scanned root whose tree covers `path`, or empty.
  std::string findDriveRoot(const std::string& path) const;

  /// Caches a tree read from an export file under its root path, marked as imported with what
  /// the file says of it, so listings answer from it as from a scan. Replaces a tree cached
  /// under that path; fails while that path is being scanned. `root`, when known (a kept scan
  /// records it), is the device and inode the root had when it was scanned: disk actions then
  /// check the root by it, as for a scan made in this run. (scanner_imported.cc)
  Result<void> PlaceImportedTree(const std::shared_ptr<Tree>& tree, ImportedScanInfo info,
                                 std::optional<FileIdentity> root = std::nullopt);
  /// The device and inode the root cached under exactly `path` had when its scan began.
  std::optional<FileIdentity> ScannedRootIdentity(const std::string& path) const;
  /// What the file said of the tree cached under exactly `path`, when that tree was imported.
  std::optional<ImportedScanInfo> ImportedScan(const std::string& path) const;
  /// The tree cached under exactly `path` while it is an imported one, or null: what an import
  /// shown there has become (a folder read again, an entry moved to the Trash).
  std::shared_ptr<Tree> ImportedTree(const std::string& path) const;
  /// The tree cached under exactly `path`, scanned or imported, or null.
  std::shared_ptr<const Tree> CachedTree(const std::string& path) const;
  /// Runs `hook` (with the root path) on a scan's own thread just before it offers its tree to
  /// the cache, so tests can hold one scan there while another overtakes it. Set before any scan.
  void setCacheStoreHookForTest(std::function<void(const std::string&)> hook) {
    cacheStoreHook_ = std::move(hook);
  }

 private:
  struct Running;
  /// Registers a walk of `path` as the running scan (its cancel handle and the marker),
  /// cancelling the one it replaces; with `onlyIfIdle`, answers null instead when one runs.
  std::shared_ptr<Running> beginRun(const ScanContext& ctx, const std::string& path,
                                    bool onlyIfIdle);
  /// Clears what is still `run`'s own: the cancel handle and the marker.
  void endRun(const std::shared_ptr<Running>& run);
  /// Walks `tree` from its root (through `rootFd` when one is given) with the progress
  /// reporter running.
  void walkWithProgress(const ScanContext& ctx, Running& run, const std::shared_ptr<Tree>& tree,
                        ScanCounters& counters, std::chrono::steady_clock::time_point start,
                        int rootFd);
  /// Cancels `run`; a scan that replaced a finished tree puts it back (see CancelScan).
  void cancelRun(Running& run);
  /// The root identity recorded for `tree`, cached under `key`, if any.
  std::optional<FileIdentity> rootIdentity(const std::string& key, const Tree* tree) const;
  /// The final "scan:progress" and "scan:contents" of a walk of `path`, node `folder` of `tree`.
  static void emitFinal(const ScanContext& ctx, const Tree& tree, NodeId folder,
                        const std::string& path, const ScanCounters& counters,
                        std::chrono::steady_clock::time_point start);
  std::shared_ptr<Tree> cachedTree(const std::string& key) const;
  Result<std::pair<std::shared_ptr<Tree>, NodeId>> lookupFolder(const std::string& path) const;

  std::shared_ptr<const ProtectionPolicy> policy_;
  std::shared_ptr<WalkPool> pool_;
  ExcludedDevices excluded_;
  JoinedDevices joined_;
  std::function<void(const std::string&)> cacheStoreHook_;

  // Serialises removals with the copy and swap of a folder rescan, so no removal is made on a
  // tree that is being replaced.
  std::mutex mutateMu_;

  mutable std::shared_mutex cacheMu;
  std::unordered_map<std::string, std::shared_ptr<Tree>> cache;
  // Imported trees by root path, guarded by cacheMu. An entry counts only while the cache still
  // holds that very tree, so a later scan of the path or an invalidation ends it without a word
  // from ScanDrive or InvalidateCache.
  struct Imported {
    std::weak_ptr<Tree> tree;
    ImportedScanInfo info;
  };
  std::unordered_map<std::string, Imported> imported;
  // The device and inode of each scanned root when its scan began, guarded by cacheMu, and
  // counting only while the cache holds that very tree: what disk actions check the root by.
  struct RootSeen {
    std::weak_ptr<Tree> tree;
    FileIdentity identity;
  };
  std::unordered_map<std::string, RootSeen> rootSeen_;
  /// The newest scan of each path that stored its tree, kept after InvalidateCache: a scan
  /// overtaken by a newer one of the same path never puts its tree over the newer one's.
  std::unordered_map<std::string, uint64_t> cacheSeq_;

  std::mutex cancelMu;
  std::shared_ptr<Running> running;  // the scan whose cancel handle is stored, or null

  mutable std::shared_mutex scanningDriveMu;
  std::string scanningDrive;
  uint64_t markerSeq_ = 0;  // which scan set scanningDrive

  std::atomic<uint64_t> nextSeq_{0};  // scans in the order they began
};

}  // namespace orvane
