/*
 * Builds a new tree equal to `old` except that the folder `at` gets the figures and contents of
 * `fresh`. Totals of the folders above `at` are shifted by the difference instead of being summed
 * again. A stack of folders drives the copy, each writing its live children as one block, so
 * removed entries are not carried over and node ids may differ from those in `old`.
 */
#include "scan/tree_graft.h"

#include <unordered_set>
#include <vector>

namespace orvane {
namespace {

struct Copy {
  const Tree* from;
  NodeId source;
  NodeId target;
};

}  // namespace

std::shared_ptr<Tree> GraftSubtree(const Tree& old, NodeId at, const Tree& fresh) {
  auto out = std::make_shared<Tree>(old.rootPath(), 1);
  const Bytes oldSize = old.node(at).sizes();
  const Bytes newSize = fresh.node(fresh.root()).sizes();
  // Modulo 2^64: adding them takes off what shrank.
  const Bytes delta{newSize.disk - oldSize.disk, newSize.apparent - oldSize.apparent};
  std::unordered_set<NodeId> above;
  for (NodeId up = old.node(at).parent; up != kNoNode; up = old.node(up).parent) above.insert(up);

  // Where a node of `old` takes its figures and children from.
  auto sourceOf = [&](NodeId id) {
    return id == at ? Copy{&fresh, fresh.root(), kNoNode} : Copy{&old, id, kNoNode};
  };
  auto sizeOf = [&](NodeId id) {
    if (id == at) return newSize;
    Bytes size = old.node(id).sizes();
    // With `at` going from 10 to 7, delta is 2^64 - 3, and a folder of 50 above it wraps round to
    // 47.
    if (above.contains(id)) size += delta;
    return size;
  };
  auto store = [](Node& n, Bytes b) {
    n.liveSize.store(b.disk, std::memory_order_relaxed);
    n.liveApparent.store(b.apparent, std::memory_order_relaxed);
  };

  Node& root = out->node(out->root());
  Copy top = sourceOf(old.root());
  top.target = out->root();
  out->setDevice(old.device());
  out->excluded().setRules(old.excluded().sharedRules(), old.excluded().base());
  store(root, sizeOf(old.root()));
  out->setModTime(out->root(), top.from->modTime(top.source));

  std::vector<Copy> stack{top};
  std::vector<NodeId> live;
  while (!stack.empty()) {
    const Copy c = stack.back();
    stack.pop_back();
    const Tree& from = *c.from;
    if (const int error = from.unreadableError(c.source); error >= 0)
      out->markUnreadable(c.target, error);
    const Node& folder = from.node(c.source);
    const uint32_t count = from.childCount(folder);
    const NodeId first = count ? from.firstChild(folder) : kNoNode;
    live.clear();
    // Gathered before allocating, so the block has exactly one slot per live child, in the
    // source's order.
    for (uint32_t i = 0; i < count; ++i)
      if (!from.node(first + i).removed()) live.push_back(first + i);
    if (live.empty()) continue;
    const NodeId block = out->allocateBlock(0, static_cast<uint32_t>(live.size()));
    Node& target = out->node(c.target);
    out->setFirstChild(target, block);
    for (size_t k = 0; k < live.size(); ++k) {
      const NodeId id = block + static_cast<NodeId>(k);
      const Node& src = from.node(live[k]);
      Node& n = *new (&out->node(id)) Node;
      n.parent = c.target;
      // Even for `at` the name and flags are those in `old`; its figures and children come from
      // the root of `fresh`.
      n.name = out->storeName(0, from.name(src), from.flags(src));
      // Ids of the two trees overlap, so a node in `fresh` may have the same number as `at`.
      // Checking the tree first keeps it from being taken for the graft point.
      Copy next = &from == &old ? sourceOf(live[k]) : Copy{&fresh, live[k], kNoNode};
      next.target = id;
      const Node& figures = next.from->node(next.source);
      store(n, &from == &old ? sizeOf(live[k]) : figures.sizes());
      if (int pattern; from.excluded().lookup(live[k], pattern)) out->excluded().mark(id, pattern);
      out->setModTime(id, next.from->modTime(next.source));
      if (from.isDir(src)) {
        if (from.isOtherVolume(live[k])) out->markOtherVolume(id);
        stack.push_back(next);
      } else {
        // Its links keep their identity; the figures around them are copied as they are.
        if (auto link = from.linkedFile(live[k])) out->copyLink(id, *link);
      }
    }
    // Comes after the loop so that the count never covers a slot not yet filled.
    out->publishChildren(target, static_cast<uint32_t>(live.size()));
  }
  if (old.complete()) out->markComplete();
  return out;
}

}  // namespace orvane
