#include "scan/tree.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/path.h"
#include "scan/identity_hash.h"

namespace orvane {
namespace {

constexpr size_t kSliceTableSize = size_t{1} << 16;  // 2^32 nodes / 2^16 per slice
constexpr size_t kNameTableSize = size_t{1} << 12;   // 2^32 bytes / 2^20 per chunk

// A node id spread over the bits a table of node ids takes its slot from.
size_t mixNode(NodeId n) {
  return static_cast<size_t>((uint64_t{n} * 0x9E3779B97F4A7C15ull) >> 17);
}

void* mapZeroed(size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return p;
}

}  // namespace

Tree::Tree(std::string rootPath, int allocators)
    : rootPath_(std::move(rootPath)),
      allocators_(new TreeAllocator[std::max(allocators, 1)]),
      allocatorCount_(std::max(allocators, 1)) {
  // A table of pointers to slices: sizeof(Node*) is meant.
  // NOLINTNEXTLINE(bugprone-sizeof-expression)
  slices_ = static_cast<Node**>(std::calloc(kSliceTableSize, sizeof(Node*)));
  times_ = static_cast<uint32_t**>(std::calloc(kSliceTableSize, sizeof(uint32_t*)));
  nameChunks_ = static_cast<char**>(std::calloc(kNameTableSize, sizeof(char*)));
  if (!slices_ || !times_ || !nameChunks_) throw std::bad_alloc();

  std::string clean = CleanPath(rootPath_);
  childPrefix_ = clean == "/" ? "/" : clean == "." ? "" : clean + "/";
  rootName_ = BaseName(rootPath_);

  NodeId r = allocateBlock(0, 1);
  Node& n = *new (&node(r)) Node;
  n.name = storeName(0, rootName_, kDir);
}

Tree::~Tree() {
  for (auto& [p, size] : regions_) munmap(p, size);
  std::free(slices_);
  std::free(times_);
  std::free(nameChunks_);
}

NodeId Tree::allocateBlock(int a, uint32_t count) {
  if (count == 0) return kNoNode;
  TreeAllocator& al = allocators_[a];
  if (al.endNode - al.nextNode < count) {
    uint32_t slices = (count + kSliceMask) >> kSliceShift;
    uint32_t first = nextSlice_.fetch_add(slices, std::memory_order_relaxed);
    if (first + slices > kSliceTableSize) throw std::bad_alloc();
    // The times first: a reader that finds a slice's nodes finds their times too.
    const size_t timeBytes = size_t{slices} * kSliceNodes * sizeof(uint32_t);
    auto* times = static_cast<uint32_t*>(mapZeroed(timeBytes));
    const size_t bytes = size_t{slices} * kSliceNodes * sizeof(Node);
    auto* base = static_cast<Node*>(mapZeroed(bytes));
    {
      std::lock_guard lock(regionsMu_);
      regions_.emplace_back(base, bytes);
      regions_.emplace_back(times, timeBytes);
    }
    for (uint32_t s = 0; s < slices; ++s) {
      times_[first + s] = times + size_t{s} * kSliceNodes;
      slices_[first + s] = base + size_t{s} * kSliceNodes;
    }
    al.nextNode = first << kSliceShift;
    al.endNode = (first + slices) << kSliceShift;
    // Keep kNoNode unused as an id.
    if (first + slices == kSliceTableSize) al.endNode = kNoNode;
  }
  NodeId id = al.nextNode;
  al.nextNode += count;
  return id;
}

uint32_t Tree::storeName(int a, std::string_view name, uint8_t flags) {
  TreeAllocator& al = allocators_[a];
  const size_t len = std::min<size_t>(name.size(), 0xFFFF);
  // A one-byte head (length and flags) for the usual short name, three bytes for a long one.
  const size_t head = len < kLongName ? 1 : 3;
  // Before the head: a folder's block (first child, child count) on a four-byte boundary, or
  // a file's kind in one byte.
  const bool dir = flags & kDir;
  auto before = [&](uint32_t at) -> size_t {
    return dir ? ((4 - at % 4) % 4) + 2 * sizeof(uint32_t) : 1;
  };
  if (al.endName - al.nextName < before(al.nextName) + len + head) {
    uint32_t chunk = nextNameChunk_.fetch_add(1, std::memory_order_relaxed);
    if (chunk >= kNameTableSize) throw std::bad_alloc();
    auto* base = static_cast<char*>(mapZeroed(kNameChunk));
    {
      std::lock_guard lock(regionsMu_);
      regions_.emplace_back(base, kNameChunk);
    }
    nameChunks_[chunk] = base;
    al.nextName = chunk << kNameShift;
    al.endName = al.nextName + (kNameChunk - 1);  // never hand out the last byte: no wrap to 0
  }
  const uint32_t off = al.nextName + static_cast<uint32_t>(before(al.nextName));
  char* p = nameChunks_[off >> kNameShift] + (off & (kNameChunk - 1));
  if (dir) {
    const uint32_t block[2] = {kNoNode, 0};
    std::memcpy(p - sizeof(block), block, sizeof(block));
  } else {
    p[-1] = static_cast<char>(KindOfFileName(name));
  }
  if (head == 1) {
    p[0] = static_cast<char>((len << 2) | (flags & 3));
  } else {
    p[0] = static_cast<char>((kLongName << 2) | (flags & 3));
    const auto long_len = static_cast<uint16_t>(len);
    std::memcpy(p + 1, &long_len, 2);
  }
  std::memcpy(p + head, name.data(), len);
  al.nextName = off + static_cast<uint32_t>(len + head);
  return off;
}

void Tree::markUnreadable(NodeId id, int error) {
  std::lock_guard lock(unreadableMu_);
  if (unreadable_.try_emplace(id, error).second) {
    unreadableCount_.store(unreadable_.size(), std::memory_order_release);
  }
}

bool Tree::isUnreadable(NodeId id) const { return unreadableError(id) >= 0; }

int Tree::unreadableError(NodeId id) const {
  if (unreadableCount() == 0) return -1;
  std::lock_guard lock(unreadableMu_);
  auto it = unreadable_.find(id);
  return it == unreadable_.end() ? -1 : it->second;
}

std::vector<std::pair<NodeId, int>> Tree::unreadableFolders() const {
  std::vector<std::pair<NodeId, int>> out;
  {
    std::lock_guard lock(unreadableMu_);
    out.assign(unreadable_.begin(), unreadable_.end());
  }
  std::sort(out.begin(), out.end());
  return out;
}

void Tree::markOtherVolume(NodeId id) {
  std::lock_guard lock(unreadableMu_);
  if (otherVolumes_.insert(id).second)
    otherVolumeCount_.store(otherVolumes_.size(), std::memory_order_release);
}

bool Tree::isOtherVolume(NodeId id) const {
  if (otherVolumeCount_.load(std::memory_order_acquire) == 0) return false;
  std::lock_guard lock(unreadableMu_);
  return otherVolumes_.contains(id);
}

class Tree::AllAllocators {
 public:
  explicit AllAllocators(Tree& t) : t_(t) {
    for (int a = 0; a < t_.allocatorCount_; ++a) t_.allocators_[a].mu.lock();
  }
  ~AllAllocators() {
    for (int a = t_.allocatorCount_; a-- > 0;) t_.allocators_[a].mu.unlock();
  }
  AllAllocators(const AllAllocators&) = delete;
  AllAllocators& operator=(const AllAllocators&) = delete;

 private:
  Tree& t_;
};

void Tree::publish(int a, NodeId folder, uint32_t linked, int64_t items, const Totals& totals) {
  std::lock_guard lock(allocators_[a].mu);
  publishChildren(node(folder), linked);
  // Entries linked below a folder removed meanwhile left with it: the removal counted only
  // those published before it.
  if (items && (removedItems_.load(std::memory_order_relaxed) == 0 || isLive(folder)))
    totals.items.fetch_add(items, std::memory_order_relaxed);
}

void Tree::addUp(int a, const std::vector<Found>& found, UpTable& t, const Totals& totals) {
  // The table holds each folder the batch passes once, with the slot of the folder above it:
  // a way up that meets a folder already in it goes on through the table, not the tree, so the
  // nodes near the top (whose lines other threads' batches write) are read once per batch. A
  // batch passes a few hundred folders at most (a few dozen walks, a dozen levels each); what
  // no longer fits in the table is added to the tree at once.
  constexpr uint32_t kSlots = 1024, kMostUsed = kSlots / 2;
  constexpr int32_t kTop = -1, kBeyond = -2;  // above a slot: the root's nothing, or the tree
  if (t.ids.empty()) {
    t.ids.assign(kSlots, kNoNode);
    t.sums.assign(kSlots, Bytes{});
    t.above.assign(kSlots, kTop);
  }
  auto direct = [&](NodeId id, Bytes b) {
    node(id).liveSize.fetch_add(b.disk, std::memory_order_relaxed);
    node(id).liveApparent.fetch_add(b.apparent, std::memory_order_relaxed);
  };
  auto directFrom = [&](NodeId id, Bytes b) {
    for (NodeId up = id; up != kNoNode; up = node(up).parent) direct(up, b);
  };
  std::lock_guard lock(allocators_[a].mu);
  // Marks change only under every allocator's lock: with none ever set, no way up meets one.
  const bool anyRemoved = removedItems_.load(std::memory_order_relaxed) != 0;
  Bytes reached;
  for (const Found& f : found) {
    const Bytes b = f.bytes;
    if (b.disk == 0 && b.apparent == 0) continue;
    if (anyRemoved) {
      // Rare (something was removed during this scan): each way up on its own, stopping at a
      // removed folder.
      bool top = true;
      for (NodeId up = f.folder; up != kNoNode && (top = !node(up).removed()); up = node(up).parent)
        direct(up, b);
      if (top) reached += b;
      continue;
    }
    reached += b;
    int32_t below = kTop;  // the slot just filled, whose folder above is not linked yet
    for (NodeId up = f.folder;;) {
      uint32_t i = static_cast<uint32_t>(mixNode(up)) & (kSlots - 1);
      while (t.ids[i] != up && t.ids[i] != kNoNode) i = (i + 1) & (kSlots - 1);
      const bool known = t.ids[i] == up;
      if (!known && t.used.size() >= kMostUsed) {
        if (below != kTop) t.above[static_cast<uint32_t>(below)] = kBeyond;
        directFrom(up, b);
        break;
      }
      if (below != kTop) t.above[static_cast<uint32_t>(below)] = static_cast<int32_t>(i);
      if (known) {
        // This folder and every one above it are in the table already.
        int32_t k = static_cast<int32_t>(i);
        for (;;) {
          const auto slot = static_cast<uint32_t>(k);
          t.sums[slot] += b;
          k = t.above[slot];
          if (k == kTop) break;
          if (k == kBeyond) {
            directFrom(node(t.ids[slot]).parent, b);
            break;
          }
        }
        break;
      }
      t.ids[i] = up;
      t.sums[i] = b;
      t.above[i] = kTop;
      t.used.push_back(i);
      below = static_cast<int32_t>(i);
      up = node(up).parent;
      if (up == kNoNode) break;
    }
  }
  for (uint32_t i : t.used) {
    Node& n = node(t.ids[i]);
    if (t.sums[i].disk) n.liveSize.fetch_add(t.sums[i].disk, std::memory_order_relaxed);
    if (t.sums[i].apparent) n.liveApparent.fetch_add(t.sums[i].apparent, std::memory_order_relaxed);
    t.ids[i] = kNoNode;
  }
  t.used.clear();
  // Inside the lock: a removal that counts these bytes as gone finds them in the totals already.
  if (reached.disk) totals.bytes.fetch_add(reached.disk, std::memory_order_relaxed);
  if (reached.apparent) totals.apparent.fetch_add(reached.apparent, std::memory_order_relaxed);
}

// ---- files with several links ----

std::vector<NodeId> Tree::chainFrom(NodeId folder) const {
  std::vector<NodeId> chain;
  for (NodeId up = folder; up != kNoNode; up = node(up).parent) chain.push_back(up);
  return chain;
}

size_t Tree::depthOf(NodeId id) const {
  size_t d = 0;
  for (NodeId up = node(id).parent; up != kNoNode; up = node(up).parent) ++d;
  return d;
}

size_t Tree::commonIndex(const std::vector<NodeId>& chain, NodeId other) const {
  // chain[i] lies at depth chain.size() - 1 - i. Climb from `other` to the chain's depth, then
  // both together until they meet (at the root at the latest).
  const size_t top = chain.size() - 1;
  size_t d = depthOf(other);
  NodeId x = other;
  while (d > top) {
    x = node(x).parent;
    --d;
  }
  size_t i = top - d;
  while (chain[i] != x) {
    x = node(x).parent;
    ++i;
  }
  return i;
}

bool Tree::isLive(NodeId id) const {
  for (NodeId up = id; up != kNoNode; up = node(up).parent)
    if (node(up).removed()) return false;
  return true;
}

size_t Tree::LinkTable::slotOf(NodeId node) const {
  const size_t mask = nodes_.size() - 1;
  size_t i = mixNode(node) & mask;
  while (nodes_[i].node != node && nodes_[i].node != kNoNode) i = (i + 1) & mask;
  return i;
}

size_t Tree::LinkTable::inodeSlot(uint64_t device, uint64_t inode) const {
  const size_t mask = byInode_.size() - 1;
  size_t i = static_cast<size_t>(HashFileIdentity(device, inode)) & mask;
  for (; byInode_[i] != kFree; i = (i + 1) & mask) {
    const LinkedFile& id = files_[byInode_[i]].identity;
    if (id.inode == inode && id.device == device) break;
  }
  return i;
}

uint32_t Tree::LinkTable::fileFor(const LinkedFile& identity, Bytes bytes) {
  // Kept at most three quarters full: each table doubles before it gets there.
  if ((files_.size() + 1) * 4 > byInode_.size() * 3) {
    std::vector<uint32_t> old(std::max<size_t>(64, byInode_.size() * 2), kFree);
    old.swap(byInode_);
    for (uint32_t f = 0; f < files_.size(); ++f)
      byInode_[inodeSlot(files_[f].identity.device, files_[f].identity.inode)] = f;
  }
  const size_t i = inodeSlot(identity.device, identity.inode);
  if (byInode_[i] == kFree) {
    byInode_[i] = static_cast<uint32_t>(files_.size());
    files_.push_back(File{identity, bytes, kNoNode});
  }
  return byInode_[i];
}

void Tree::LinkTable::add(uint32_t file, NodeId node) {
  if ((nodeCount_ + 1) * 4 > nodes_.size() * 3) {
    std::vector<NodeSlot> old(std::max<size_t>(64, nodes_.size() * 2));
    old.swap(nodes_);
    for (const NodeSlot& n : old)
      if (n.node != kNoNode) nodes_[slotOf(n.node)] = n;
  }
  NodeSlot& slot = nodes_[slotOf(node)];
  slot = NodeSlot{node, file, files_[file].first};
  files_[file].first = node;
  ++nodeCount_;
}

std::optional<uint32_t> Tree::LinkTable::fileOf(NodeId node) const {
  if (nodes_.empty()) return std::nullopt;
  const NodeSlot& slot = nodes_[slotOf(node)];
  if (slot.node == kNoNode) return std::nullopt;
  return slot.file;
}

void Tree::addHardLink(int a, NodeId file, const LinkedFile& identity, Bytes bytes,
                       const Totals& totals) {
  std::lock_guard allocatorLock(allocators_[a].mu);
  std::lock_guard lock(linksMu_);
  const uint32_t f = links_.fileFor(identity, bytes);
  const LinkTable::File& g = links_.file(f);
  // The folders from this link's own up to the lowest one that another live link already
  // counts the file in; the link's folder itself when one lies in the same folder.
  const NodeId parent = node(file).parent;
  std::vector<NodeId> chain = chainFrom(parent);
  size_t stop = chain.size();
  links_.forEachNode(f, [&](NodeId other) {
    if (stop == 0 || !isLive(other)) return;
    const NodeId otherParent = node(other).parent;
    stop = std::min(stop, otherParent == parent ? 0 : commonIndex(chain, otherParent));
  });
  links_.add(f, file);
  linkedNodes_.store(links_.nodeCount(), std::memory_order_release);
  for (size_t i = 0; i < stop; ++i) {
    Node& n = node(chain[i]);
    if (n.liveSize.fetch_add(g.bytes.disk, std::memory_order_relaxed) & kRemovedMark) return;
    n.liveApparent.fetch_add(g.bytes.apparent, std::memory_order_relaxed);
  }
  if (stop == chain.size()) {
    totals.bytes.fetch_add(g.bytes.disk, std::memory_order_relaxed);
    totals.apparent.fetch_add(g.bytes.apparent, std::memory_order_relaxed);
  }
}

void Tree::copyLink(NodeId id, const LinkedFile& identity) {
  std::lock_guard lock(linksMu_);
  links_.add(links_.fileFor(identity, node(id).sizes()), id);
  linkedNodes_.store(links_.nodeCount(), std::memory_order_release);
}

uint32_t Tree::linkCount(NodeId id) const {
  const auto f = linkedFile(id);
  return f ? f->links : 1;
}

std::optional<LinkedFile> Tree::linkedFile(NodeId id) const {
  if (!hasHardLinks()) return std::nullopt;
  std::lock_guard lock(linksMu_);
  const auto f = links_.fileOf(id);
  if (!f) return std::nullopt;
  return links_.file(*f).identity;
}

std::unordered_map<NodeId, Bytes> Tree::linkOverlap() const {
  std::unordered_map<NodeId, Bytes> overlap;
  if (!hasHardLinks()) return overlap;
  std::lock_guard lock(linksMu_);
  // For each file: the children of each folder through which its live links are reached.
  std::unordered_map<NodeId, std::vector<NodeId>> branches;
  for (uint32_t f = 0; f < links_.fileCount(); ++f) {
    const LinkTable::File& g = links_.file(f);
    branches.clear();
    links_.forEachNode(f, [&](NodeId link) {
      if (!isLive(link)) return;
      NodeId below = link;
      for (NodeId up = node(link).parent; up != kNoNode; below = up, up = node(up).parent) {
        auto& seen = branches[up];
        if (std::find(seen.begin(), seen.end(), below) != seen.end()) break;
        seen.push_back(below);
      }
    });
    for (const auto& [folder, seen] : branches) {
      if (seen.size() < 2) continue;
      Bytes& o = overlap[folder];
      o.disk += g.bytes.disk * (seen.size() - 1);
      o.apparent += g.bytes.apparent * (seen.size() - 1);
    }
  }
  return overlap;
}

Bytes Tree::ownBytes(NodeId folder, const std::unordered_map<NodeId, Bytes>& overlap) const {
  const Node& f = node(folder);
  Bytes own = f.sizes();
  const uint32_t count = childCount(f);
  const NodeId first = count ? firstChild(f) : kNoNode;
  for (uint32_t i = 0; i < count; ++i) {
    const Node& c = node(first + i);
    if (c.removed()) continue;
    const Bytes b = c.sizes();
    own.disk -= b.disk;
    own.apparent -= b.apparent;
  }
  if (auto it = overlap.find(folder); it != overlap.end()) own += it->second;
  return own;
}

Tree::Removed Tree::remove(NodeId id) {
  if (id == root() || id == kNoNode) return {};
  AllAllocators lock(*this);
  for (NodeId up = id; up != kNoNode; up = node(up).parent) {
    if (node(up).removed()) return {};
  }
  Node& gone = node(id);
  const uint64_t bytes = gone.liveSize.fetch_or(kRemovedMark, std::memory_order_relaxed);
  const uint64_t apparent = gone.liveApparent.load(std::memory_order_relaxed);
  for (NodeId up = gone.parent; up != kNoNode; up = node(up).parent) {
    node(up).liveSize.fetch_sub(bytes, std::memory_order_relaxed);
    node(up).liveApparent.fetch_sub(apparent, std::memory_order_relaxed);
  }
  // Items: the entry and what is linked below it, without what earlier removals took already.
  // Under the locks every linked child has been published, so each was counted once.
  int64_t items = 1;
  std::vector<NodeId> stack{id};
  std::vector<NodeId> links;
  const bool anyLinks = hasHardLinks();
  if (anyLinks && !isDir(gone)) links.push_back(id);
  while (!stack.empty()) {
    const Node& f = node(stack.back());
    stack.pop_back();
    const uint32_t count = childCount(f);
    const NodeId first = count ? firstChild(f) : kNoNode;
    for (uint32_t i = 0; i < count; ++i) {
      const Node& c = node(first + i);
      if (c.removed()) continue;
      ++items;
      if (isDir(c)) {
        if (childCount(c) > 0) stack.push_back(first + i);
      } else if (anyLinks) {
        links.push_back(first + i);
      }
    }
  }
  // A file linked from inside the removed entry and from elsewhere stays on disk: the folders
  // above both keep counting it.
  Bytes kept;
  if (!links.empty()) {
    std::lock_guard linksLock(linksMu_);
    std::unordered_set<uint32_t> done;
    const std::vector<NodeId> chain = chainFrom(gone.parent);
    for (NodeId link : links) {
      const auto f = links_.fileOf(link);
      if (!f || !done.insert(*f).second) continue;
      const LinkTable::File& g = links_.file(*f);
      size_t from = chain.size();
      links_.forEachNode(*f, [&](NodeId other) {
        if (isLive(other)) from = std::min(from, commonIndex(chain, node(other).parent));
      });
      for (size_t i = from; i < chain.size(); ++i) {
        node(chain[i]).liveSize.fetch_add(g.bytes.disk, std::memory_order_relaxed);
        node(chain[i]).liveApparent.fetch_add(g.bytes.apparent, std::memory_order_relaxed);
      }
      if (from < chain.size()) kept += g.bytes;
    }
  }
  {
    std::lock_guard removedLock(removedMu_);
    ++removedChildren_[gone.parent];
    removedFolders_.store(removedChildren_.size(), std::memory_order_release);
  }
  const Removed out{bytes - kept.disk, apparent - kept.apparent, items};
  removedBytes_.fetch_add(out.bytes, std::memory_order_release);
  removedApparent_.fetch_add(out.apparent, std::memory_order_release);
  removedItems_.fetch_add(items, std::memory_order_release);
  return out;
}

uint32_t Tree::liveChildCount(NodeId folder) const {
  const uint32_t linked = childCount(node(folder));
  if (removedFolders_.load(std::memory_order_acquire) == 0) return linked;
  std::lock_guard lock(removedMu_);
  auto it = removedChildren_.find(folder);
  return it == removedChildren_.end() ? linked : linked - it->second;
}

std::string_view Tree::nameAt(uint32_t nameOffset) const {
  const char* p = nameChunks_[nameOffset >> kNameShift] + (nameOffset & (kNameChunk - 1));
  const size_t len = static_cast<unsigned char>(p[0]) >> 2;
  if (len < kLongName) return {p + 1, len};
  uint16_t longLen;
  std::memcpy(&longLen, p + 1, 2);
  return {p + 3, longLen};
}

uint8_t Tree::flags(const Node& n) const { return recordAt(n.name)[0] & 3; }

std::string Tree::pathOf(NodeId id) const {
  if (id == root()) return rootPath_;
  std::vector<std::string_view> names;
  size_t total = childPrefix_.size();
  for (NodeId cur = id; cur != root(); cur = node(cur).parent) {
    names.push_back(name(node(cur)));
    total += names.back().size() + 1;
  }
  std::string out;
  out.reserve(total);
  out = childPrefix_;
  for (size_t k = names.size(); k-- > 0;) {
    out += names[k];
    if (k) out += '/';
  }
  return out;
}

std::string Tree::childPath(NodeId parent, const std::string& parentPath,
                            std::string_view childName) const {
  std::string out;
  if (parent == root()) {
    out.reserve(childPrefix_.size() + childName.size());
    out = childPrefix_;
  } else {
    out.reserve(parentPath.size() + 1 + childName.size());
    out = parentPath;
    out += '/';
  }
  out += childName;
  return out;
}

NodeId Tree::findChild(NodeId folder, std::string_view childName) const {
  const Node& f = node(folder);
  const uint32_t count = childCount(f);
  if (count == 0) return kNoNode;
  const NodeId first = firstChild(f);
  const Node* block = &node(first);
  uint32_t lo = 0, hi = count;
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    int c = name(block[mid]).compare(childName);
    if (c == 0) return block[mid].removed() ? kNoNode : first + mid;
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return kNoNode;
}

NodeId Tree::find(std::string_view path) const {
  if (path == rootPath_) return root();
  if (!path.starts_with(childPrefix_)) return kNoNode;
  std::string_view rest = path.substr(childPrefix_.size());
  NodeId cur = root();
  while (true) {
    size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    if (part.empty() || !isDir(node(cur))) return kNoNode;
    cur = findChild(cur, part);
    if (cur == kNoNode) return kNoNode;
    if (slash == std::string_view::npos) return cur;
    rest.remove_prefix(slash + 1);
  }
}

}  // namespace orvane
