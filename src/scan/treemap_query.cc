#include "scan/treemap_query.h"

#include <algorithm>
#include <queue>

#include "base/json_text.h"

namespace orvane {
namespace {

struct Candidate {
  uint64_t size;
  NodeId node;
  int32_t parent;
  int level;
  // Largest first; equal sizes in node order so the same tree gives the same answer.
  bool operator<(const Candidate& o) const {
    return size != o.size ? size < o.size : node > o.node;
  }
};

// Bytes per file kind below `id`. Each folder's block of children is contiguous and a file's
// kind is in the head of its name record, so this is a walk over arrays.
KindSizes kindSizes(const Tree& tree, NodeId id, bool apparent) {
  KindSizes kinds{};
  std::vector<NodeId> stack{id};
  while (!stack.empty()) {
    const Node& folder = tree.node(stack.back());
    stack.pop_back();
    const uint32_t count = tree.childCount(folder);
    if (count == 0) continue;
    const NodeId first = tree.firstChild(folder);
    const Node* block = &tree.node(first);
    for (uint32_t i = 0; i < count; ++i) {
      const Node& child = block[i];
      // Empty entries add nothing; a folder with entries is known by its count.
      if (child.removed()) continue;
      const uint64_t size = child.size(apparent);
      if (size == 0) continue;
      // One look at the entry's record tells a folder from a file; an empty folder's own blocks
      // belong to no kind. A file's kind is beside its name: no name is read.
      if (tree.isDir(child)) {
        if (tree.childCount(child) > 0) stack.push_back(first + i);
        continue;
      }
      kinds[static_cast<int>(tree.fileKind(child))] += size;
    }
  }
  return kinds;
}

}  // namespace

Treemap BuildTreemap(const Tree& tree, NodeId id, TreemapLimits limits) {
  const int depth = std::clamp(limits.depth, 1, 32);
  const size_t budget = static_cast<size_t>(std::clamp(limits.tileBudget, 1, 200000));

  Treemap map;
  const bool apparent = limits.apparent;
  map.kinds = kindSizes(tree, id, apparent);
  std::vector<TreemapTile>& tiles = map.tiles;
  // What each kept folder holds: entries linked when it was opened, and the sizes of the
  // children kept since. The remainder is worked out once all tiles are chosen.
  std::vector<uint32_t> entries;
  std::vector<uint64_t> keptSize;
  std::vector<uint32_t> keptCount;

  const Node& top = tree.node(id);
  const uint64_t topSize = top.size(apparent);
  const uint64_t threshold = std::max<uint64_t>(1, topSize / budget);

  std::priority_queue<Candidate> heap;
  auto keep = [&](NodeId node, int32_t parent, uint64_t size, int level) {
    const Node& n = tree.node(node);
    const uint8_t flags = tree.flags(n);
    TreemapTile t;
    t.parent = parent;
    t.node = node;
    t.name = tree.name(n);
    t.size = size;
    const bool dir = flags & Tree::kDir;
    t.kind = !dir                          ? static_cast<uint8_t>(tree.fileKind(n))
             : (flags & Tree::kRestricted) ? kTileProtectedFolder
                                           : kTileFolder;
    const int32_t index = static_cast<int32_t>(tiles.size());
    tiles.push_back(t);
    const uint32_t count = dir ? tree.childCount(n) : 0;
    entries.push_back(dir ? tree.liveChildCount(node) : 0);
    keptSize.push_back(0);
    keptCount.push_back(0);
    if (parent >= 0) {
      keptSize[parent] += size;
      keptCount[parent] += 1;
    }
    if (!dir || level >= depth || count == 0) return;
    const NodeId first = tree.firstChild(n);
    const Node* block = &tree.node(first);
    for (uint32_t i = 0; i < count; ++i) {
      if (block[i].removed()) continue;
      const uint64_t childSize = block[i].size(apparent);
      // A protected folder counts nothing, yet the user must see that it is there.
      if (childSize >= threshold || tree.isRestricted(block[i]))
        heap.push({childSize, first + i, index, level + 1});
    }
  };

  keep(id, -1, topSize, 0);
  while (!heap.empty() && tiles.size() < budget) {
    Candidate c = heap.top();
    heap.pop();
    keep(c.node, c.parent, c.size, c.level);
  }

  // Children are read after their folder, so during a scan they may have grown past the
  // folder's own figure; a folder then counts what its tiles hold and no remainder.
  for (size_t i = tiles.size(); i-- > 0;) {
    TreemapTile& t = tiles[i];
    if (t.kind < kTileFolder) continue;
    t.smallerCount = entries[i] > keptCount[i] ? entries[i] - keptCount[i] : 0;
    const uint64_t inside = keptSize[i];
    t.smallerSize = t.size > inside ? t.size - inside : 0;
    if (t.size < inside) {
      const uint64_t grown = inside - t.size;
      t.size = inside;
      // Its folder grows with it (and so on up, as each is reached), so every frame still
      // holds its contents.
      if (t.parent >= 0) keptSize[t.parent] += grown;
    }
  }
  return map;
}

std::string TreemapJson(const Tree& tree, NodeId id, const std::string& path, TreemapLimits limits,
                        const EarlierFolder* earlier) {
  Treemap map = BuildTreemap(tree, id, limits);
  JsonWriter w;
  w.Reserve(64 + map.tiles.size() * 48);
  w.BeginObject();
  w.Key("path").String(path);
  w.Key("size").Uint(map.tiles.empty() ? 0 : map.tiles[0].size);
  w.Key("kinds").BeginObject();
  for (int k = 0; k < kFileKindCount; ++k) {
    w.Key(FileKindName(static_cast<FileKind>(k))).Uint(map.kinds[k]);
  }
  w.EndObject();
  w.Key("tiles").BeginArray();
  for (const TreemapTile& t : map.tiles) {
    w.BeginArray()
        .Int(t.parent)
        .String(t.name)
        .Uint(t.size)
        .Uint(t.kind)
        .Uint(t.smallerCount)
        .Uint(t.smallerSize)
        .EndArray();
  }
  w.EndArray();
  if (earlier && earlier->tree) {
    w.Key("changes").BeginArray();
    for (const int64_t c : TileChanges(tree, map.tiles, *earlier, limits.apparent)) w.Int(c);
    w.EndArray();
  }
  w.EndObject();
  return w.Take();
}

}  // namespace orvane
