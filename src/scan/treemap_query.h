// The treemap query: the subtree below one folder, cut to what a picture of it can show.
//
// A picture of a million entries shows a few thousand tiles; the rest are too small to see.
// The query keeps the largest entries first (a folder is never smaller than what it holds, so
// the kept set is closed towards the top), to a depth and a tile budget, and folds everything
// else into one "smaller items" remainder per folder. It reads the tree the way listings do,
// without locks, so it answers while the tree is still growing: every size is read once, and a
// folder's figure is never less than the tiles drawn inside it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scan/file_kind.h"
#include "scan/tree.h"
#include "scan/tree_compare.h"

namespace orvane {

/// What a tile is: a file of one of the kinds (0 to 8, FileKind's numbers), a folder, or a
/// protected folder (drawn hatched, never entered).
inline constexpr uint8_t kTileFolder = kFileKindCount;
inline constexpr uint8_t kTileProtectedFolder = kFileKindCount + 1;

struct TreemapTile {
  /// Index of the enclosing folder's tile; -1 for the first tile, the folder asked for. A
  /// parent always comes before its children.
  int32_t parent = -1;
  NodeId node = kNoNode;
  std::string_view name;
  /// For a folder: its kept children plus its remainder.
  uint64_t size = 0;
  uint8_t kind = kTileFolder;
  /// A folder's entries that were not kept, and their bytes: its "N smaller items".
  uint32_t smallerCount = 0;
  uint64_t smallerSize = 0;
};

struct Treemap {
  std::vector<TreemapTile> tiles;
  /// Bytes of the files of each kind anywhere below the folder.
  KindSizes kinds{};
};

/// Limits of one query; out-of-range values are brought into range.
struct TreemapLimits {
  /// Levels below the folder that may hold tiles (1: its own entries only). 1 to 32.
  int depth = 6;
  /// Most tiles in the answer, the folder's own included. Entries smaller than the folder's
  /// size divided by this are never kept: on a picture they would be under one tile's area.
  /// Protected folders (which count no bytes) are kept while the budget lasts.
  /// 1 to 200,000.
  int tileBudget = 10000;
  /// Tiles sized by bytes of content rather than bytes on disk.
  bool apparent = false;
};

/// The treemap of folder `id` of `tree`.
Treemap BuildTreemap(const Tree& tree, NodeId id, TreemapLimits limits);

/// The answer of the bound method, as JSON:
///   {"path": P, "size": N, "kinds": {"image": N, ..., "other": N},
///    "tiles": [[parent, name, size, kind, smallerCount, smallerSize], ...]}
/// Tiles are arrays rather than objects because a budget of 10,000 tiles must decode on the
/// page within a frame or two; the first tile is the folder at `path`.
///
/// With `earlier` (the folder in an earlier tree), the answer gains "changes": [N, ...], one per
/// tile, its change of size since (see TileChanges), so tiles can be coloured by growth.
std::string TreemapJson(const Tree& tree, NodeId id, const std::string& path, TreemapLimits limits,
                        const EarlierFolder* earlier = nullptr);

}  // namespace orvane
