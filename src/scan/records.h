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
  uint64_t size = 0;
  double pctParent = 0;
  int64_t itemCount = 0;
  int64_t modTime = kZeroTime;
  /// A folder the scan could not read: listed, but its size and items are unknown, not zero.
  bool isUnreadable = false;
};

/// The listing of one folder: the result of folder queries and the payload of "scan:contents".
struct FolderContents {
  std::string path;
  std::vector<FolderEntry> entries;  // written as null when empty
  uint64_t totalSize = 0;
  int64_t folderCount = 0;
  int64_t fileCount = 0;
  /// The listing comes from a tree whose scan has not finished (running, cancelled or
  /// superseded), so folders may hold more than it shows.
  bool isPartial = false;
};

/// The bits of a compact listing's `flags` column (GetFolderListing).
inline constexpr int kListingFolder = 1;
inline constexpr int kListingRestricted = 2;
inline constexpr int kListingUnreadable = 4;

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
