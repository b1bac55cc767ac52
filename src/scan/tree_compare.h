// Comparing a tree with an earlier tree of the same folder (usually a kept scan read back): what
// each entry gained or lost since, which entries are new and which are gone.
//
// Both trees keep every folder's children in ascending byte order of name (the walker sorts
// what it reads, the importer sorts each folder as it closes, a grafted copy keeps the order),
// so the two blocks of children of one folder compare in a single merge, with no index and no
// sort. A listing merges the one folder it shows, so comparing costs nothing until a folder is
// listed; the whole-tree view (FindWhatChanged) merges every pair of folders once.
//
// An entry is the same entry as before when its name is the same, byte for byte, and it is of
// the same kind: a folder that became a file (or the other way) is the earlier entry gone and a
// new one, as a renamed entry is. Figures are the trees' own: a file with several hard links
// counts once in each folder above it on either side, so a second link made in another folder
// grows the folder that holds it and none above both. A mount point of another volume counts
// nothing on either side. A folder that could not be read (or was protected) in either scan has
// sizes that say only what was seen: its change is taken as 0 and nothing below it is compared.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scan/find_queries.h"
#include "scan/tree.h"

namespace orvane {

/// The folder a query compares with: the same folder in an earlier tree.
struct EarlierFolder {
  const Tree* tree = nullptr;
  /// kNoNode: the folder did not exist then, so everything in it is new.
  NodeId folder = kNoNode;
};

/// The live child of `folder` named exactly `name`, or kNoNode: a binary search of its block.
NodeId FindLiveChild(const Tree& tree, NodeId folder, std::string_view name);

/// The folder of `earlier` that folder `id` of `current` was: reached from the earlier root by
/// the same names, each one a folder. kNoNode when the folder is new.
NodeId MatchFolder(const Tree& current, NodeId id, const Tree& earlier);

/// A folder whose figures say only what could be seen: protected, or not readable.
bool SizesUnknown(const Tree& tree, NodeId id);

/// Walks the children of an earlier folder beside those of the current one, in name order.
class ChildMerge {
 public:
  /// `folder` of `earlier` may be kNoNode: then every current child is new and none is gone.
  ChildMerge(const Tree& earlier, NodeId folder);

  /// The earlier entry that the current child named `name` (a folder when `isDir`) is, or
  /// kNoNode when it is new. Children must be given in ascending name order. Each earlier
  /// child passed over is gone, and so is one of the same name but the other kind: `gone(id)`
  /// is called for each, in name order.
  template <class Gone>
  NodeId Match(std::string_view name, bool isDir, Gone&& gone) {
    while (next_ < count_) {
      const NodeId e = first_ + next_;
      const Node& n = earlier_.node(e);
      if (n.removed()) {
        ++next_;
        continue;
      }
      const int c = earlier_.name(n).compare(name);
      if (c > 0) return kNoNode;
      ++next_;
      if (c < 0) {
        gone(e);
        continue;
      }
      if (earlier_.isDir(n) == isDir) return e;
      gone(e);
      return kNoNode;
    }
    return kNoNode;
  }

  /// After the last current child: the earlier children not met are gone.
  template <class Gone>
  void Finish(Gone&& gone) {
    for (; next_ < count_; ++next_)
      if (!earlier_.node(first_ + next_).removed()) gone(first_ + next_);
  }

 private:
  const Tree& earlier_;
  NodeId first_ = kNoNode;
  uint32_t count_ = 0;
  uint32_t next_ = 0;
};

/// What the entry at `now` of `current` gained since it was `before` of `earlier`, in bytes
/// on disk and of content (negative when it shrank). 0 when either side's sizes are unknown.
struct SizeChange {
  int64_t disk = 0;
  int64_t apparent = 0;
};
SizeChange ChangeBetween(const Tree& current, NodeId now, const Tree& earlier, NodeId before);

// ---- the whole-tree view ----

struct ChangeRow {
  /// A node of the current tree, or of the earlier one when the entry is gone.
  NodeId node = kNoNode;
  bool isDir = false;
  bool isNew = false;
  bool isGone = false;
  /// Now (0 when gone) and then (0 when new), in the figure asked for.
  uint64_t size = 0;
  uint64_t before = 0;
  int64_t change = 0;
};

struct WhatChanged {
  /// Largest change first, by its absolute amount (a shrink as much as a growth); equal
  /// amounts in tree order. Entries whose figure did not change are not listed.
  std::vector<ChangeRow> folders;
  std::vector<ChangeRow> files;
  /// The folder compared itself.
  ChangeRow total;
  bool stopped = false;
};

/// The `limit` (1 to 1,000) largest changes below folder `id` of `current`, compared with
/// folder `earlierId` of `earlier`, among files and among folders. Folders below a new or a
/// gone folder are not listed by themselves (the folder at the top of them is), and a folder
/// whose whole change lies in one of its folders is left to that one, so a growth deep down
/// is listed once rather than once per folder above it; the files of new and gone folders
/// are listed. A file with several hard links is listed once. In bytes of content when
/// `apparent`, else bytes on disk.
WhatChanged FindWhatChanged(const Tree& current, NodeId id, const Tree& earlier, NodeId earlierId,
                            int limit, bool apparent, const StopFlag& stop);

/// Rows as the bound method sends them: [{"path", "name", "isDir", "size", "before", "change",
/// "isNew"?, "isGone"?}, ...] (the flags only when true).
std::string ChangeRowsJson(const Tree& current, const Tree& earlier,
                           const std::vector<ChangeRow>& rows);
void AppendChangeRowJson(std::string& out, const Tree& current, const Tree& earlier,
                         const ChangeRow& row);

// ---- the treemap ----

struct TreemapTile;
/// For each tile (as BuildTreemap answers them, parents first) the change of its entry's size
/// since the earlier tree (the entry's own figure: a tile may be drawn larger to hold its
/// tiles): its whole size for a new entry, 0 in and below a folder whose sizes are unknown.
std::vector<int64_t> TileChanges(const Tree& current, const std::vector<TreemapTile>& tiles,
                                 const EarlierFolder& earlier, bool apparent);

}  // namespace orvane
