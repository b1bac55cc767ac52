/*
 * Compares two trees by walking matching folders in step, which works because child blocks are
 * sorted by name. FindWhatChanged keeps a stack of folder pairs: a pair with both sides goes
 * through ChildMerge, a pair with one side is simply listed. Rows go into two bounded TopChanges
 * lists as they are met and are taken out only when the walk ends. TileChanges follows a treemap's
 * parent links instead, finding earlier entries with FindLiveChild. A row holds just a node id, so
 * the JSON functions need both trees again.
 */
#include "scan/tree_compare.h"

#include <algorithm>
#include <utility>

#include "base/json_text.h"
#include "base/path.h"
#include "scan/query_support.h"
#include "scan/treemap_query.h"

namespace orvane {
namespace {

// How many entries pass between two looks at the stop flag.
constexpr uint32_t kStopEvery = 4096;

// The unsigned subtraction wraps and the cast reads it back as signed: 3 now and 5 before give
// 2^64 - 2, which is -2.
int64_t difference(uint64_t now, uint64_t before) {
  return static_cast<int64_t>(now - before);  // both below 2^63: exact
}

uint64_t magnitude(int64_t change) {
  return change < 0 ? 0 - static_cast<uint64_t>(change) : static_cast<uint64_t>(change);
}

struct Ranked {
  uint64_t magnitude;
  uint64_t order;  // when it was met: tree order
  ChangeRow row;
};

// The larger change first; equal ones in the order met.
struct LargerFirst {
  bool operator()(const Ranked& a, const Ranked& b) const {
    return a.magnitude != b.magnitude ? a.magnitude > b.magnitude : a.order < b.order;
  }
};

// The `limit` largest changes, counted in the order they are met.
class TopChanges {
 public:
  explicit TopChanges(size_t limit) : top_(limit) {}
  void offer(const ChangeRow& row) {
    const uint64_t m = magnitude(row.change);
    if (m != 0) top_.offer({m, order_++, row});
  }
  std::vector<ChangeRow> take() {
    std::vector<ChangeRow> rows;
    for (const Ranked& r : top_.take()) rows.push_back(r.row);
    return rows;
  }

 private:
  TopList<Ranked, LargerFirst> top_;
  uint64_t order_ = 0;
};

}  // namespace

// Removed children still have their slot and name in the block, so the search compares them like
// the others, and the mark is checked only on an exact match.
NodeId FindLiveChild(const Tree& tree, NodeId folder, std::string_view name) {
  const Node& f = tree.node(folder);
  const uint32_t count = tree.childCount(f);
  if (count == 0) return kNoNode;
  const NodeId first = tree.firstChild(f);
  uint32_t lo = 0, hi = count;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    const Node& n = tree.node(first + mid);
    const int c = tree.name(n).compare(name);
    if (c == 0) return n.removed() ? kNoNode : first + mid;
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return kNoNode;
}

// Collects the names upwards, then replays them backwards: for a/b below the root the list is b,
// a, and a is looked up first. The root's own name is left out, so the root matches the earlier
// root without a lookup.
NodeId MatchFolder(const Tree& current, NodeId id, const Tree& earlier) {
  std::vector<std::string_view> names;
  for (NodeId up = id; up != current.root(); up = current.node(up).parent) {
    if (current.node(up).removed()) return kNoNode;
    names.push_back(current.name(current.node(up)));
  }
  NodeId at = earlier.root();
  for (size_t k = names.size(); k-- > 0;) {
    at = FindLiveChild(earlier, at, names[k]);
    if (at == kNoNode || !earlier.isDir(earlier.node(at))) return kNoNode;
  }
  return at;
}

bool SizesUnknown(const Tree& tree, NodeId id) {
  const Node& n = tree.node(id);
  if (!tree.isDir(n)) return false;
  return tree.isRestricted(n) || (tree.unreadableCount() > 0 && tree.isUnreadable(id));
}

// With no earlier folder, count_ stays 0, so Match answers kNoNode at once and Finish calls
// nothing.
ChildMerge::ChildMerge(const Tree& earlier, NodeId folder) : earlier_(earlier) {
  if (folder == kNoNode) return;
  const Node& f = earlier.node(folder);
  count_ = earlier.childCount(f);
  first_ = count_ ? earlier.firstChild(f) : kNoNode;
}

SizeChange ChangeBetween(const Tree& current, NodeId now, const Tree& earlier, NodeId before) {
  if (SizesUnknown(current, now) || SizesUnknown(earlier, before)) return {};
  const Bytes a = current.node(now).sizes(), b = earlier.node(before).sizes();
  return {difference(a.disk, b.disk), difference(a.apparent, b.apparent)};
}

// Fills both lists in one depth-first walk. An early stop returns `total` as set before the walk,
// with `folders` and `files` empty, because they are taken only at the end.
WhatChanged FindWhatChanged(const Tree& current, NodeId id, const Tree& earlier, NodeId earlierId,
                            int limit, bool apparent, const StopFlag& stop) {
  const size_t n = static_cast<size_t>(std::clamp(limit, 1, 1000));
  TopChanges folders(n), files(n);
  SeenFiles seenNow(current), seenThen(earlier);
  WhatChanged out;

  // A pair of folders to merge: both sides, or only one for a new (before = kNoNode) or a
  // gone (now = kNoNode) folder, whose files are all new or all gone.
  struct Pair {
    NodeId now;
    NodeId before;
  };
  std::vector<Pair> stack;
  // The folders met in one folder, in name order: pushed last first, so folders are entered
  // in tree order and the first link met of a file with several is the first in tree order.
  std::vector<Pair> pending;
  auto enter = [&] {
    stack.insert(stack.end(), pending.rbegin(), pending.rend());
    pending.clear();
  };
  auto sizeNow = [&](NodeId x) { return current.node(x).size(apparent); };
  auto sizeThen = [&](NodeId x) { return earlier.node(x).size(apparent); };
  auto newRow = [&](NodeId x, bool dir) {
    const uint64_t s = sizeNow(x);
    return ChangeRow{x, dir, true, false, s, 0, difference(s, 0)};
  };
  // The id belongs to the earlier tree; isGone is what later tells AppendChangeRowJson to look it
  // up there.
  auto goneRow = [&](NodeId x, bool dir) {
    const uint64_t b = sizeThen(x);
    return ChangeRow{x, dir, false, true, 0, b, difference(0, b)};
  };

  out.total.node = id;
  out.total.isDir = true;
  if (earlierId == kNoNode) {
    out.total = newRow(id, true);
    stack.push_back({id, kNoNode});
  } else {
    out.total.size = sizeNow(id);
    out.total.before = sizeThen(earlierId);
    // With unknown sizes on either side the stack stays empty: the change remains 0 and both lists
    // come back empty, though size and before are filled in.
    if (!SizesUnknown(current, id) && !SizesUnknown(earlier, earlierId)) {
      out.total.change = difference(out.total.size, out.total.before);
      stack.push_back({id, earlierId});
    }
  }

  // Starts one short so that the very first entry looks at the flag: 4095 becomes 4096, which is
  // not below kStopEvery. After that every 4096th entry does, counted across folders.
  uint32_t sinceCheck = kStopEvery - 1;
  auto stopped = [&] {
    if (++sinceCheck < kStopEvery) return false;
    sinceCheck = 0;
    return stop && stop();
  };
  // Everything below one side's folder: new files (or gone ones), their folders entered.
  auto oneSide = [&](const Tree& tree, NodeId folder, bool isNew) {
    const Node& f = tree.node(folder);
    const uint32_t count = tree.childCount(f);
    const NodeId first = count ? tree.firstChild(f) : kNoNode;
    for (uint32_t i = 0; i < count; ++i) {
      if (stopped()) return false;
      const NodeId c = first + i;
      const Node& node = tree.node(c);
      if (node.removed()) continue;
      if (tree.isDir(node)) {
        if (!SizesUnknown(tree, c)) pending.push_back(isNew ? Pair{c, kNoNode} : Pair{kNoNode, c});
      } else if ((isNew ? seenNow : seenThen).first(c, tree.flags(node))) {
        files.offer(isNew ? newRow(c, false) : goneRow(c, false));
      }
    }
    enter();
    return true;
  };

  while (!stack.empty()) {
    const Pair p = stack.back();
    stack.pop_back();
    if (p.before == kNoNode || p.now == kNoNode) {
      const bool isNew = p.before == kNoNode;
      if (!oneSide(isNew ? current : earlier, isNew ? p.now : p.before, isNew)) {
        out.stopped = true;
        return out;
      }
      continue;
    }
    const int64_t folderChange = difference(sizeNow(p.now), sizeThen(p.before));
    bool explained = false;  // one of its folders changed by as much as it did
    ChildMerge merge(earlier, p.before);
    // Called by the merge for earlier entries without a current counterpart. Its pushes fall
    // between those of the current children, which keeps `pending` in name order across both
    // trees.
    auto gone = [&](NodeId e) {
      const Node& node = earlier.node(e);
      if (earlier.isDir(node)) {
        const ChangeRow row = goneRow(e, true);
        explained |= row.change == folderChange;
        folders.offer(row);
        if (!SizesUnknown(earlier, e)) pending.push_back({kNoNode, e});
      } else if (seenThen.first(e, earlier.flags(node))) {
        files.offer(goneRow(e, false));
      }
    };
    const Node& f = current.node(p.now);
    const uint32_t count = current.childCount(f);
    const NodeId first = count ? current.firstChild(f) : kNoNode;
    for (uint32_t i = 0; i < count; ++i) {
      if (stopped()) {
        out.stopped = true;
        return out;
      }
      const NodeId c = first + i;
      const Node& node = current.node(c);
      if (node.removed()) continue;
      const bool dir = current.isDir(node);
      // Files go through the merge as well as folders: skipping one would leave its earlier entry
      // to be reported as gone.
      const NodeId was = merge.Match(current.name(node), dir, gone);
      if (was == kNoNode) {
        if (dir) {
          const ChangeRow row = newRow(c, true);
          explained |= row.change == folderChange;
          folders.offer(row);
          if (!SizesUnknown(current, c)) pending.push_back({c, kNoNode});
        } else if (seenNow.first(c, current.flags(node))) {
          files.offer(newRow(c, false));
        }
        continue;
      }
      if (SizesUnknown(current, c) || SizesUnknown(earlier, was)) continue;
      const uint64_t s = sizeNow(c), b = sizeThen(was);
      const ChangeRow row{c, dir, false, false, s, b, difference(s, b)};
      if (dir) {
        explained |= row.change == folderChange;
        // Entered even when the change is 0, as growth and shrinkage inside may cancel out.
        pending.push_back({c, was});
      } else if (row.change != 0 && seenNow.first(c, current.flags(node))) {
        files.offer(row);
      }
    }
    // Must come before the steps below: it can still add gone folders to `pending` and set
    // `explained`.
    merge.Finish(gone);
    enter();
    // A folder that grew by 100 is left out if one of its folders also grew by 100, but listed if
    // that folder grew by 60 and a file by 40. The starting folder is skipped because `total`
    // stands for it.
    if (p.now != id && !explained)
      folders.offer({p.now, true, false, false, sizeNow(p.now), sizeThen(p.before), folderChange});
  }
  out.folders = folders.take();
  out.files = files.take();
  return out;
}

void AppendChangeRowJson(std::string& out, const Tree& current, const Tree& earlier,
                         const ChangeRow& row) {
  const Tree& tree = row.isGone ? earlier : current;
  JsonWriter w;
  w.BeginObject();
  w.Key("path").String(tree.pathOf(row.node));
  // The root takes its name from the root path rather than from its node.
  if (row.node == tree.root())
    w.Key("name").String(BaseName(tree.rootPath()));
  else
    w.Key("name").String(tree.name(tree.node(row.node)));
  w.Key("isDir").Bool(row.isDir);
  w.Key("size").Uint(row.size);
  w.Key("before").Uint(row.before);
  w.Key("change").Int(row.change);
  if (row.isNew) w.Key("isNew").Bool(true);
  if (row.isGone) w.Key("isGone").Bool(true);
  w.EndObject();
  out += w.Take();
}

std::string ChangeRowsJson(const Tree& current, const Tree& earlier,
                           const std::vector<ChangeRow>& rows) {
  std::string out = "[";
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i) out += ',';
    AppendChangeRowJson(out, current, earlier, rows[i]);
  }
  out += ']';
  return out;
}

// Relies on parents coming before their tiles: was[up] and unknown[up] must be settled when a
// child reads them. The earlier tree is read only through a known earlier entry, so with
// earlier.folder at kNoNode every tile is new and the tree pointer is not used.
std::vector<int64_t> TileChanges(const Tree& current, const std::vector<TreemapTile>& tiles,
                                 const EarlierFolder& earlier, bool apparent) {
  // Each tile's entry then: kNoNode for a new one. Below a folder whose sizes are unknown on
  // either side nothing is compared (0).
  std::vector<NodeId> was(tiles.size(), kNoNode);
  std::vector<bool> unknown(tiles.size(), false);
  std::vector<int64_t> changes(tiles.size(), 0);
  for (size_t i = 0; i < tiles.size(); ++i) {
    const TreemapTile& t = tiles[i];
    const int32_t up = t.parent;
    if (up >= 0 && unknown[up]) {
      unknown[i] = true;
      continue;
    }
    if (up < 0) {
      was[i] = earlier.folder;
    } else if (was[up] != kNoNode) {
      const NodeId e = FindLiveChild(*earlier.tree, was[up], t.name);
      const bool dir = current.isDir(current.node(t.node));
      // A match of the other kind is dropped, leaving kNoNode: a file that became a folder counts
      // at its full size, and so does what lies below it.
      if (e != kNoNode && earlier.tree->isDir(earlier.tree->node(e)) == dir) was[i] = e;
    }
    // The entries' own sizes: a tile may have been drawn larger to hold what it holds.
    const uint64_t now = current.node(t.node).size(apparent);
    if (was[i] == kNoNode) {
      changes[i] = difference(now, 0);
    } else if (SizesUnknown(current, t.node) || SizesUnknown(*earlier.tree, was[i])) {
      unknown[i] = true;
    } else {
      changes[i] = difference(now, earlier.tree->node(was[i]).size(apparent));
    }
  }
  return changes;
}

}  // namespace orvane
