// The in-memory tree of one scan.
//
// Memory is the constraint that shapes this file: a scan of a large volume holds tens of millions
// of entries, so a node is 32 bytes and its name lives beside it in a byte arena. Nodes refer to
// each other by 32-bit index. A folder's children occupy one contiguous block of nodes, allocated
// when the folder's entries have been read (their number is known then) and filled in name
// order; the folder publishes how many are linked with a release store, so readers walk the
// first `childCount` nodes of the block without taking any lock. A tree only grows; it owns all
// its nodes and frees them at once when the last reader lets go of it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "scan/file_kind.h"
#include "scan/records.h"

namespace orvane {

using NodeId = uint32_t;
inline constexpr NodeId kNoNode = UINT32_MAX;

struct Node {
  /// Files: their disk usage. Folders: the bytes found beneath them so far.
  std::atomic<uint64_t> liveSize{0};
  /// Seconds since the epoch or kZeroTime. A folder's is written by its own walk after linking.
  std::atomic<int64_t> modTime{kZeroTime};
  /// Offset of the name record (flags, length, bytes) in the tree's name arena.
  uint32_t name = 0;
  NodeId parent = kNoNode;
  /// Folders: the first node of the children's block, meaningful once childCount > 0. Files:
  /// their FileKind, found from the name when the file is stored (Tree::setFileKind), so the
  /// per-kind totals over a million files need not read a single name.
  NodeId children = kNoNode;
  /// Children linked so far. Written only by the folder's own walk (release), read with acquire.
  std::atomic<uint32_t> childCount{0};
};
static_assert(sizeof(Node) == 32, "a node must stay 32 bytes");

/// Hands out node blocks and name storage to one walker thread at a time, so allocation takes no
/// lock. A tree has one per worker of the pool that fills it.
struct TreeAllocator {
  NodeId nextNode = 0;
  NodeId endNode = 0;
  uint32_t nextName = 0;
  uint32_t endName = 0;
};

class Tree {
 public:
  static constexpr uint8_t kDir = 1;
  static constexpr uint8_t kRestricted = 2;
  static constexpr NodeId kKindTag = 0xFFFFFFE0;

  /// A tree whose root is `rootPath`, filled by up to `allocators` threads at once.
  Tree(std::string rootPath, int allocators);
  ~Tree();
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  NodeId root() const { return 0; }
  const std::string& rootPath() const { return rootPath_; }

  Node& node(NodeId id) const { return slices_[id >> kSliceShift][id & kSliceMask]; }
  std::string_view name(const Node& n) const { return nameAt(n.name); }
  /// The name stored at `nameOffset` by storeName (an importer sorts names before linking nodes).
  std::string_view nameAt(uint32_t nameOffset) const;
  uint8_t flags(const Node& n) const;
  bool isDir(const Node& n) const { return flags(n) & kDir; }
  bool isRestricted(const Node& n) const { return flags(n) & kRestricted; }
  /// A file's kind, as setFileKind stored it (kOther for a file stored without one). The kind
  /// is tagged with a top range of ids no block can start at (it would take four billion
  /// nodes), so a folder read before its children are published never passes for a kind.
  static FileKind fileKind(const Node& file) {
    const NodeId v = file.children;
    return v >= kKindTag && v - kKindTag < static_cast<NodeId>(kFileKindCount)
               ? static_cast<FileKind>(v - kKindTag)
               : FileKind::kOther;
  }
  static NodeId fileKindSlot(std::string_view name) {
    return kKindTag + static_cast<NodeId>(KindOfFileName(name));
  }
  static void setFileKind(Node& file, std::string_view name) { file.children = fileKindSlot(name); }

  /// Reserves `count` contiguous nodes for one folder's children, using allocator `a`.
  NodeId allocateBlock(int a, uint32_t count);
  /// Stores a name and its flags, using allocator `a`.
  uint32_t storeName(int a, std::string_view name, uint8_t flags);

  /// The path of a node, built from the names on the way up: the root's path for the root,
  /// otherwise the cleaned root path joined with the names by "/".
  std::string pathOf(NodeId id) const;
  /// The path of a child named `name` of a folder whose path is `parentPath`.
  std::string childPath(NodeId parent, const std::string& parentPath, std::string_view name) const;
  /// The node whose path is exactly `path`, or kNoNode. Children are in name order, so each step
  /// down is a binary search.
  NodeId find(std::string_view path) const;

  /// Whether the scan that filled this tree ran to its end. A cancelled or superseded scan
  /// leaves its partial tree cached, and what is listed from it must say so.
  bool complete() const { return complete_.load(std::memory_order_acquire); }
  void markComplete() { complete_.store(true, std::memory_order_release); }

  /// A folder whose entries could not be read. It stays listed (as the folder it is), but its
  /// size and items are unknown rather than zero. Rare, so kept beside the nodes, not in them.
  void markUnreadable(NodeId id);
  bool isUnreadable(NodeId id) const;
  size_t unreadableCount() const { return unreadableCount_.load(std::memory_order_acquire); }

 private:
  static constexpr int kSliceShift = 16;
  static constexpr uint32_t kSliceNodes = 1u << kSliceShift;
  static constexpr uint32_t kSliceMask = kSliceNodes - 1;
  static constexpr uint32_t kNameChunk = 1u << 20;
  static constexpr int kNameShift = 20;

  NodeId findChild(NodeId folder, std::string_view name) const;

  std::string rootPath_;
  std::string rootName_;
  /// What a child path of the root starts with: "/" for "/", "" for ".", else cleaned root + "/".
  std::string childPrefix_;

  std::unique_ptr<TreeAllocator[]> allocators_;
  int allocatorCount_;

  // Index -> storage tables. Sized for the whole 32-bit range up front (only touched pages
  // become resident), so readers index them without a lock while writers add slices.
  Node** slices_;
  char** nameChunks_;
  std::atomic<uint32_t> nextSlice_{0};
  std::atomic<uint32_t> nextNameChunk_{0};

  std::atomic<bool> complete_{false};
  mutable std::mutex unreadableMu_;
  std::unordered_set<NodeId> unreadable_;
  std::atomic<size_t> unreadableCount_{0};

  std::mutex regionsMu_;
  std::vector<std::pair<void*, size_t>> regions_;  // mappings to release
};

}  // namespace orvane
