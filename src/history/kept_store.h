// The kept scans: each finished scan of a folder, written to the user's data folder so the next
// run can show it at once and later scans can be compared with it.
//
// A kept scan is one file, `<id>.json.zst`: the common JSON export (scan_export.h) compressed
// with zstd, so `zstdcat FILE | ncdu -f -` reads it. Before the export's frame stands a zstd
// skippable frame (which every zstd reader passes over) holding a small JSON header with what a
// listing shows: the root, the date, the entry count and the totals. Listing reads that header
// only, never the compressed tree. See docs/kept-scans.md.
//
// The folder holds every file name of the scanned trees, so it is the user's alone: 0700, files
// 0600. It is reached without following a symbolic link at its last step, must belong to this
// user and not be writable by others; its files are opened from its descriptor without following
// links. A file is written under a temporary name in the folder, synced and renamed into place,
// so a failed write (disk full, read-only home) leaves nothing behind.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/folder_path.h"
#include "base/result.h"
#include "scan/scan_import.h"

namespace orvane {

class Tree;

/// What the listing shows of one kept scan (the page's KeptScan record).
struct KeptScan {
  std::string id;  // the file's name stem: [0-9A-Za-z-] only
  std::string root;
  int64_t scannedAt = 0;  // Unix seconds, when the scan finished
  uint64_t entries = 0;
  uint64_t totalSize = 0;
  uint64_t totalApparentSize = 0;
  uint64_t volumeUsed = 0;  // 0 when unknown
  uint64_t fileBytes = 0;   // the kept file's size
  /// The scanned root's device and inode when the scan began (zeros when unknown).
  FileIdentity rootIdentity;
};

/// What the scan knew that the tree does not hold.
struct KeepDetails {
  int64_t scanBegan = 0;  // the export's timestamp; 0 to leave it out
  int64_t scannedAt = 0;  // when the scan finished
  uint64_t volumeUsed = 0;
  FileIdentity rootIdentity;
  std::string progver;
};

struct KeptLimits {
  size_t perRoot = 10;
  uint64_t totalBytes = uint64_t{2} << 30;
};

/// The page's KeptScan record of `scan`: {id, root, scannedAt, entries, totalSize,
/// totalApparentSize, volumeUsed, fileBytes}.
std::string KeptScanJson(const KeptScan& scan);

/// The errors the page knows.
inline constexpr const char* kKeptScanNotFound = "kept scan not found";

class KeptStore {
 public:
  /// A store in `folder` (created on the first keep). Nothing is read until asked.
  explicit KeptStore(std::string folder, KeptLimits limits = {});
  ~KeptStore();
  KeptStore(const KeptStore&) = delete;
  KeptStore& operator=(const KeptStore&) = delete;

  const std::string& folder() const { return folder_; }

  /// Writes `tree` (finished and complete) as a new kept scan, then forgets the oldest scans
  /// beyond the limits: more than `perRoot` of its root, more than `totalBytes` in all. The
  /// scan just written always stays.
  Result<KeptScan> Keep(const Tree& tree, const KeepDetails& details);

  /// The kept scans of `root` ("" for every root), newest first. Files whose header cannot be
  /// read are left out (opening one says why).
  Result<std::vector<KeptScan>> List(const std::string& root = "");
  /// The listing's record of one scan; fails with kKeptScanNotFound or "kept scan damaged: ...".
  Result<KeptScan> Find(const std::string& id);

  /// Reads the kept scan `id` into a tree, as ImportScan does an export; the file's header must
  /// agree with its tree. Errors: kKeptScanNotFound, "kept scan damaged: FILE at byte N: WHAT",
  /// where N counts bytes of the file for its header and its zstd frame ("header: ...", "zstd:
  /// ...") and bytes of the export as zstdcat prints it for the export ("export: ..."); or why
  /// the folder is refused (a symbolic link, another user's).
  Result<ImportedScan> Load(const std::string& id);

  Result<void> Forget(const std::string& id);
  Result<void> ForgetAll();

  /// Whether `id` could name a kept scan (a safe file name stem).
  static bool ValidId(const std::string& id);
  /// The kept file of `id` (which may not exist).
  std::string FileOf(const std::string& id) const;

 private:
  Result<FileDescriptor> openFolder(bool create) const;
  /// The folder to read from; kKeptScanNotFound when there is none yet.
  Result<FileDescriptor> openFolderToRead() const;
  Result<KeptScan> readRecord(int dirFd, const std::string& id, FileDescriptor* keepOpen,
                              uint64_t* headerEnd) const;
  Result<std::vector<KeptScan>> listLocked();
  void enforceLimits(const std::string& keptId);

  std::string folder_;
  KeptLimits limits_;
  std::mutex mu_;  // one writer or lister at a time in this process
  // The last listing and the folder's change time it was read at.
  struct Cached;
  std::unique_ptr<Cached> cached_;  // guarded by mu_
};

}  // namespace orvane
