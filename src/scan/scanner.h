// The scan engine: one scan at a time, a cache of scanned trees, live progress, listings.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "base/result.h"
#include "scan/records.h"
#include "shell/context.h"

namespace orvane {

class Tree;
using NodeId = uint32_t;
class WalkPool;
class ProtectionPolicy;

/// The message of every failed listing query.
inline constexpr const char* kFileDoesNotExist = "file does not exist";
/// What a cancelled scan returns.
inline constexpr const char* kScanCancelled = "context canceled";

class Scanner {
 public:
  /// `policy` decides which folders stay unopened (none on Linux); null uses the platform's.
  explicit Scanner(std::shared_ptr<const ProtectionPolicy> policy = nullptr);
  /// A scanner on its own walk pool (benchmarks compare pool sizes); null policy protects nothing.
  Scanner(std::shared_ptr<const ProtectionPolicy> policy, std::shared_ptr<WalkPool> pool);
  ~Scanner();
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  /// The root a scan of `path` uses: cleaned once ("/a/./b//" is "/a/b"), so the cache key, the
  /// records and later lookups all agree. Fails with a message for the page when `path` is
  /// not an existing folder.
  static Result<std::string> ScanRoot(const std::string& path);

  /// Runs one whole scan of `path` (cleaned by ScanRoot) on the calling thread, emitting
  /// "scan:progress" and "scan:contents" through `ctx` every 200 ms and once more at the end.
  /// Cancels any running scan first, without waiting for it. Fails with kScanCancelled when
  /// cancelled (by CancelScan, a newer scan, or the end of `ctx`); a cancelled scan emits no final
  /// pair. A root that is not a folder fails at once, before anything is cached or emitted.
  Result<void> ScanDrive(const ShellContext& ctx, const std::string& path);

  /// Cancels the running scan, if any, and returns at once.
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

  /// The cache key of a scanned root whose tree covers `path`, or empty.
  std::string findDriveRoot(const std::string& path) const;

 private:
  struct Running;
  std::shared_ptr<Tree> cachedTree(const std::string& key) const;
  Result<std::pair<std::shared_ptr<Tree>, NodeId>> lookupFolder(const std::string& path) const;

  std::shared_ptr<const ProtectionPolicy> policy_;
  std::shared_ptr<WalkPool> pool_;

  mutable std::shared_mutex cacheMu;
  std::unordered_map<std::string, std::shared_ptr<Tree>> cache;

  std::mutex cancelMu;
  std::shared_ptr<Running> running;  // the scan whose cancel handle is stored, or null

  mutable std::shared_mutex scanningDriveMu;
  std::string scanningDrive;
  uint64_t markerSeq_ = 0;  // which scan set scanningDrive

  std::atomic<uint64_t> nextSeq_{0};  // scans in the order they began
};

}  // namespace orvane
