// The records that cross from the scan engine to the page, and their JSON form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

/// Seconds since the Unix epoch, or kZeroTime for "no time known" (written 0001-01-01T00:00:00Z).
inline constexpr int64_t kZeroTime = INT64_MIN;

/// One progress snapshot of a scan: the payload of "scan:progress".
struct ScanProgress {
  std::string drivePath;
  int64_t itemsScanned = 0;
  uint64_t totalSize = 0;
  uint64_t totalApparentSize = 0;
  std::string currentPath;
  bool isComplete = false;
  int64_t elapsedMs = 0;
  /// Folders the scan could not read so far (permission denied and the like).
  int64_t unreadableFolders = 0;
};

/// One row of a listing.
struct FolderEntry {
  std::string name;
  std::string path;
  bool isDir = false;
  bool isRestricted = false;
  /// Bytes on disk: a file's allocated blocks; a folder's own and every file beneath it once.
  uint64_t size = 0;
  /// Bytes of content, counted by the same rules.
  uint64_t apparentSize = 0;
  double pctParent = 0;
  int64_t itemCount = 0;
  int64_t modTime = kZeroTime;
  /// A folder the scan could not read: listed, but its size and items are unknown, not zero.
  bool isUnreadable = false;
  /// Hard links of a file (1 for most files, and for folders).
  uint32_t linkCount = 1;
  /// A mount point of another volume: never walked, counted in no total.
  bool isOtherVolume = false;
  /// A folder queued for a walk that has not begun (only while a scan runs, or in the partial
  /// tree of a cancelled one).
  bool isNotScanned = false;
  /// Set while the listing compares its folder with an earlier scan: then the entry carries
  /// its change since (`change` in bytes on disk, `apparentChange` in bytes of content), or
  /// is new (absent then), or is gone (listed with its earlier figures, after the live ones).
  bool compared = false;
  bool isNew = false;
  bool isGone = false;
  int64_t change = 0;
  int64_t apparentChange = 0;
};

/// The listing of one folder: the result of folder queries and the payload of "scan:contents".
struct FolderContents {
  std::string path;
  std::vector<FolderEntry> entries;  // written as null when empty
  uint64_t totalSize = 0;
  uint64_t totalApparentSize = 0;
  int64_t folderCount = 0;
  int64_t fileCount = 0;
  /// The listing comes from a tree whose scan has not finished (running, cancelled or
  /// superseded), so folders may hold more than it shows.
  bool isPartial = false;
  /// Why the listed folder itself could not be read ("" when it was read).
  std::string unreadableReason;
};

/// The bits of a compact listing's `flags` column (GetFolderListing). The page's copy in
/// frontend/src/lib/types.ts is checked against these by a test.
inline constexpr int kListingFolder = 1;
inline constexpr int kListingRestricted = 2;
inline constexpr int kListingUnreadable = 4;
inline constexpr int kListingOtherVolume = 8;
inline constexpr int kListingNotScanned = 16;
inline constexpr int kListingExcluded = 32;
/// An entry of the earlier scan that is gone since (only while comparing).
inline constexpr int kListingGone = 64;

/// The text of an error number for the page, in lower case ("permission denied"); "" for -1.
std::string ErrorReason(int error);

/// Writes the keys of one listing entry from "isDir" on (after its name and path), and its
/// closing brace: the one form both listing encoders use.
void AppendEntryFields(std::string& out, const FolderEntry& e);
/// Writes a listing's keys after its entries (totals, counts, isPartial, unreadableReason) and
/// its closing brace; `c.entries` is not read.
void AppendContentsTail(std::string& out, const FolderContents& c);

std::string ToJson(const ScanProgress& p);
std::string ToJson(const FolderContents& c);
void AppendJson(std::string& out, const ScanProgress& p);
void AppendJson(std::string& out, const FolderContents& c);

/// RFC 3339 with whole seconds in the machine's local time zone ("Z" when the offset is zero);
/// kZeroTime gives 0001-01-01T00:00:00Z.
/// AppendRfc3339 remembers zone offsets per thread; call RefreshTimeZone once before a batch so a
/// changed TZ takes effect. FormatRfc3339 and ToJson do it themselves.
std::string FormatRfc3339(int64_t unixSeconds);
void RefreshTimeZone();
void AppendRfc3339(std::string& out, int64_t unixSeconds);

}  // namespace orvane
