// Queries that find what takes the space below one folder: its largest files and leaf folders,
// its entries by name, and its bytes by kind of file.
//
// Each reads the tree the way listings and the treemap do, without locks, so it answers while
// a scan is still growing the tree: every size is read once, and a folder's children are the
// first `childCount` nodes of its block. Each visits every entry below the folder once, in
// arrays of nodes, and keeps no more than its answer needs (a bounded heap, a capped list), so
// a million entries take tens of milliseconds. Each checks a stop flag as it goes, so a newer
// query of the same kind ends an older one at once.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "scan/file_kind.h"
#include "scan/tree.h"

namespace orvane {

/// Asked every few thousand entries; true ends the query, which then answers nothing.
using StopFlag = std::function<bool()>;

// ---- largest files and leaf folders ----

struct SizedNode {
  NodeId node = kNoNode;
  /// A file: its size. A leaf folder: the bytes of the files it holds itself.
  uint64_t size = 0;
  /// A leaf folder: how many files it holds itself.
  uint32_t files = 0;
};

struct Largest {
  /// Largest first; equal sizes in tree order.
  std::vector<SizedNode> files;
  /// Folders that hold files themselves, by the bytes of those files, largest first.
  std::vector<SizedNode> folders;
  bool stopped = false;
};

/// The `limit` largest files below folder `id` (1 to 1,000; only files of `kind` when it is
/// 0 to 8) and the `limit` largest leaf folders. A bounded heap per list: no sort of everything.
/// Sizes are bytes of content when `apparent`, else bytes on disk; a file with several hard
/// links is listed once.
Largest FindLargest(const Tree& tree, NodeId id, int limit, int kind, const StopFlag& stop,
                    bool apparent = false);

/// The answer of the bound method, as JSON, or empty when stopped:
///   {"path": P, "volumeSize": N, "files": [entry, ...], "folders": [entry, ...]}
/// where an entry is a listing's entry (name, path, isDir, isRestricted, size, pctParent,
/// itemCount, modTime) whose pctParent is its share of the whole volume (the tree's root) and,
/// for a leaf folder, whose size and itemCount are of the files it holds itself.
/// Entries carry both figures ("size", "apparentSize") and "linkCount"; the share is in the
/// figure asked for.
std::string LargestJson(const Tree& tree, NodeId id, const std::string& path, int limit, int kind,
                        const StopFlag& stop, bool apparent = false);

// ---- search by name ----

/// A compiled name pattern. Matching ignores case by Unicode simple case folding. Without `*`
/// or `?` a pattern matches names that contain it; with either, it matches whole names, `*`
/// standing for any run of characters and `?` for one character. Bytes that are not UTF-8
/// match themselves, so every name can be found by its bytes.
class NamePattern {
 public:
  explicit NamePattern(std::string_view pattern);
  bool empty() const { return folded_.empty(); }
  /// Whether `name` (its bytes as stored) matches. `scratch` is reused between calls.
  bool Matches(std::string_view name, std::string& scratch) const;

 private:
  bool matchesFolded(std::string_view name) const;
  std::string folded_;
  bool wildcards_ = false;
};

/// The most rows one search sends; the total counts every match.
inline constexpr size_t kSearchRowCap = 10000;

struct SearchLimits {
  size_t rowCap = kSearchRowCap;
  /// A batch goes out when it holds this many rows, or when `batchMillis` have passed since
  /// the last one with rows waiting (the first after `firstBatchMillis`), so the first rows
  /// show at once and the rest without one event per row.
  size_t batchRows = 500;
  /// The first batch is smaller, so the first rows show sooner.
  size_t firstBatchRows = 100;
  int firstBatchMillis = 15;
  int batchMillis = 60;
};

/// Searches the entries below folder `id` (the folder itself excluded) in tree order, handing
/// batches of rows to `onBatch` as a JSON array of listing entries (pctParent being the share
/// of the volume) with the matches counted so far. Answers the total number of matches, or
/// -1 when stopped (no batch follows a stop).
int64_t SearchNames(const Tree& tree, NodeId id, const NamePattern& pattern,
                    const SearchLimits& limits, const StopFlag& stop,
                    const std::function<void(std::string rowsJson, uint64_t total)>& onBatch,
                    bool apparent = false);

// ---- space by kind ----

struct KindTotal {
  uint64_t size = 0;
  uint64_t count = 0;
};

struct ExtensionTotal {
  /// Lower-cased (ASCII) extension, without the full stop; empty for files with none.
  std::string extension;
  uint64_t size = 0;
  uint64_t count = 0;
};

struct SpaceByKind {
  std::array<KindTotal, kFileKindCount> kinds{};
  /// The `topExtensions` extensions with the most bytes, largest first.
  std::vector<ExtensionTotal> extensions;
  uint64_t size = 0;
  uint64_t files = 0;
  bool stopped = false;
};

/// Bytes and file counts below folder `id` per kind (the treemap's kinds) and per extension.
/// Each file once, however many links it has.
SpaceByKind FindSpaceByKind(const Tree& tree, NodeId id, int topExtensions, const StopFlag& stop,
                            bool apparent = false);

/// The answer of the bound method, as JSON, or empty when stopped:
///   {"path": P, "size": N, "files": N,
///    "kinds": [{"kind": "image", "size": N, "count": N}, ...]   (all nine, in kind order)
///    "extensions": [{"extension": "mp4", "size": N, "count": N}, ...]}   (top 20)
std::string SpaceByKindJson(const Tree& tree, NodeId id, const std::string& path,
                            const StopFlag& stop, bool apparent = false);

/// The extension of a file name as the kinds judge it: what follows the last full stop, unless
/// that is the first character. Not lower-cased.
std::string_view ExtensionOf(std::string_view name);

}  // namespace orvane
