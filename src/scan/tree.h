// The in-memory tree of one scan.
//
// Memory is the constraint that shapes this file: a scan of a large volume holds tens of millions
// of entries, so a node is 24 bytes and its name lives beside it in a byte arena. Nodes refer to
// each other by 32-bit index. A folder's children occupy one contiguous block of nodes, allocated
// when the folder's entries have been read (their number is known then) and filled in name
// order; the folder publishes how many are linked with a release store (in its name record, see
// storeName), so readers walk the first `childCount` nodes of the block without taking any lock. A
// tree owns all its nodes and frees them at once when the last reader lets go of it.
//
// Nodes are never freed or moved while the tree lives. An entry the user moved to the Trash is
// marked removed (a bit of its liveSize) and its bytes are taken off every folder above it;
// readers skip marked nodes, so they never see freed memory and never take a lock for it.
//
// Sizes are what the disk holds: a folder's total counts its own blocks and every file beneath
// it once, however many of its hard links lie beneath it (what `du -sx` says of that folder).
// Files with more than one link are rare, so their device, inode and links live in a table
// beside the nodes (see addHardLink), as do the other rare facts: folders that could not be
// read and why, and mount points of other volumes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "scan/exclusions.h"
#include "scan/file_kind.h"
#include "scan/records.h"

namespace orvane {

using NodeId = uint32_t;
inline constexpr NodeId kNoNode = UINT32_MAX;

/// The top bit of a node's liveSize: the entry was removed from the tree (moved to the Trash).
/// Sizes never come near it, and one atomic load tells a reader both the size and the mark.
inline constexpr uint64_t kRemovedMark = uint64_t{1} << 63;

/// A folder linked into the tree whose own walk has not begun yet (its modTime until then): a
/// listing of a running scan shows it as not yet scanned rather than as empty.
inline constexpr int64_t kNotWalkedTime = INT64_MIN + 1;

/// Bytes on disk (allocated blocks) and bytes of content, which every figure carries side by side.
struct Bytes {
  uint64_t disk = 0;
  uint64_t apparent = 0;
  Bytes& operator+=(const Bytes& o) {
    disk += o.disk;
    apparent += o.apparent;
    return *this;
  }
  bool operator==(const Bytes&) const = default;
};

struct Node {
  /// Files: their allocated bytes. Folders: their own blocks and the bytes found beneath them so
  /// far. kRemovedMark set: the entry is gone and readers skip it.
  std::atomic<uint64_t> liveSize{0};
  /// The same in bytes of content (the files' lengths, the folders' own lengths).
  std::atomic<uint64_t> liveApparent{0};
  /// Offset of the name record in the tree's name arena. The record holds what only some nodes
  /// need: a file's kind, a folder's block of children (see Tree::storeName).
  uint32_t name = 0;
  NodeId parent = kNoNode;

  bool removed() const { return liveSize.load(std::memory_order_relaxed) & kRemovedMark; }
  /// Both figures as a reader sees them: the removed mark left out.
  Bytes sizes() const {
    return {liveSize.load(std::memory_order_relaxed) & ~kRemovedMark,
            liveApparent.load(std::memory_order_relaxed)};
  }
  /// One of the figures: bytes of content when `apparent`, else bytes on disk.
  uint64_t size(bool apparent) const {
    return apparent ? liveApparent.load(std::memory_order_relaxed)
                    : liveSize.load(std::memory_order_relaxed) & ~kRemovedMark;
  }
};
// Nine entries in ten are files, which need no block of children: that block lives in the
// folder's name record, and the modification time beside the nodes (Tree::modTime), so that
// every node is 24 bytes.
static_assert(sizeof(Node) == 24, "a node must stay 24 bytes");

/// A modification time as the tree keeps it: 32 bits, with room for the two markers. Times
/// before 1970 keep 1970, times after 2106 keep 2106.
inline uint32_t PackTime(int64_t t) {
  if (t == kZeroTime) return 0;
  if (t == kNotWalkedTime) return 1;
  constexpr int64_t kLatest = int64_t{UINT32_MAX} - 2;
  return static_cast<uint32_t>((t < 0 ? 0 : t > kLatest ? kLatest : t) + 2);
}
inline int64_t UnpackTime(uint32_t packed) {
  return packed == 0 ? kZeroTime : packed == 1 ? kNotWalkedTime : int64_t{packed} - 2;
}

/// A file with more than one hard link: which file it is on disk, and how many links it has.
struct LinkedFile {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint32_t links = 0;
};

/// Hands out node blocks and name storage to one walker thread at a time, so allocation takes no
/// lock, and is the lock that thread's additions to the tree hold (see Tree::publish). A tree
/// has one per worker of the pool that fills it, each on a cache line of its own: threads that
/// write neighbouring allocators would take the line from each other at every entry.
struct alignas(64) TreeAllocator {
  NodeId nextNode = 0;
  NodeId endNode = 0;
  uint32_t nextName = 0;
  uint32_t endName = 0;
  /// Held by the thread's additions, and by a removal together with every other allocator's.
  std::mutex mu;
};

// The padding is the cache lines kept apart (see the members): wanted, not wasted.
// NOLINTNEXTLINE(clang-analyzer-optin.performance.Padding)
class Tree {
 public:
  static constexpr uint8_t kDir = 1;
  /// A folder's second bit: protected, never opened.
  static constexpr uint8_t kRestricted = 2;
  /// A file's second bit: it has several hard links (see addHardLink), so a reader asks the
  /// link table only for such files.
  static constexpr uint8_t kLinked = 2;

  /// A tree whose root is `rootPath`, filled by up to `allocators` threads at once.
  Tree(std::string rootPath, int allocators);
  ~Tree();
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  NodeId root() const { return 0; }
  const std::string& rootPath() const { return rootPath_; }

  Node& node(NodeId id) const { return slices_[id >> kSliceShift][id & kSliceMask]; }
  /// Seconds since the epoch or kZeroTime (kNotWalkedTime for a folder queued for a walk). A
  /// folder's is written by its own walk after linking.
  int64_t modTime(NodeId id) const {
    return UnpackTime(std::atomic_ref(timeSlot(id)).load(std::memory_order_acquire));
  }
  void setModTime(NodeId id, int64_t t) const {
    std::atomic_ref(timeSlot(id)).store(PackTime(t), std::memory_order_release);
  }
  /// The modification time to show: unknown for a folder not walked yet.
  int64_t shownTime(NodeId id) const {
    const int64_t t = modTime(id);
    return t == kNotWalkedTime ? kZeroTime : t;
  }
  std::string_view name(const Node& n) const { return nameAt(n.name); }
  /// The name stored at `nameOffset` by storeName (an importer sorts names before linking nodes).
  std::string_view nameAt(uint32_t nameOffset) const;
  uint8_t flags(const Node& n) const;
  bool isDir(const Node& n) const { return flags(n) & kDir; }
  bool isRestricted(const Node& n) const {
    return (flags(n) & (kDir | kRestricted)) == (kDir | kRestricted);
  }
  /// A file's kind, found from its name when the name was stored, so the per-kind totals over a
  /// million files need not read a single name (kOther for a folder).
  FileKind fileKind(const Node& n) const {
    const unsigned char* p = recordAt(n.name);
    return p[0] & kDir ? FileKind::kOther : static_cast<FileKind>(p[-1]);
  }
  /// Whether a node is a file: its name record says so from the moment it is stored.
  bool isFileNode(const Node& n) const { return !isDir(n); }

  /// A folder's children: the first node of their block, meaningful once childCount > 0.
  /// Read atomically, as a folder's own walk may set it meanwhile.
  NodeId firstChild(const Node& folder) const {
    return std::atomic_ref(folderBlock(folder)[0]).load(std::memory_order_relaxed);
  }
  /// Children linked so far, removed ones included (0 for a file). Written only by the
  /// folder's own walk (release), read with acquire: the first `childCount` nodes of the block
  /// from firstChild are filled in.
  uint32_t childCount(const Node& n) const {
    if (!isDir(n)) return 0;
    return std::atomic_ref(folderBlock(n)[1]).load(std::memory_order_acquire);
  }
  /// Sets a folder's block before any of it is published.
  void setFirstChild(const Node& folder, NodeId first) const {
    std::atomic_ref(folderBlock(folder)[0]).store(first, std::memory_order_relaxed);
  }
  /// Publishes the first `linked` children of the folder's block to readers.
  void publishChildren(const Node& folder, uint32_t linked) const {
    std::atomic_ref(folderBlock(folder)[1]).store(linked, std::memory_order_release);
  }

  /// Reserves `count` contiguous nodes for one folder's children, using allocator `a`.
  NodeId allocateBlock(int a, uint32_t count);
  /// Stores a name and its flags, using allocator `a`, with what its node will need: a file's
  /// kind (found from the name), a folder's empty block of children.
  uint32_t storeName(int a, std::string_view name, uint8_t flags);

  /// The path of a node, built from the names on the way up: the root's path for the root,
  /// otherwise the cleaned root path joined with the names by "/".
  std::string pathOf(NodeId id) const;
  /// The path of a child named `name` of a folder whose path is `parentPath`.
  std::string childPath(NodeId parent, const std::string& parentPath, std::string_view name) const;
  /// The node whose path is exactly `path`, or kNoNode. Children are in name order, so each step
  /// down is a binary search.
  NodeId find(std::string_view path) const;

  /// The running figures of the scan that fills a tree.
  struct Totals {
    std::atomic<uint64_t>& bytes;
    std::atomic<uint64_t>& apparent;
    std::atomic<int64_t>& items;
  };

  /// Publishes the first `linked` children of `folder` to readers and counts `items` more in the
  /// scan's totals, under allocator `a`'s lock: a removal, which holds every allocator's lock,
  /// finds each published child counted, and items published below a removed folder after its
  /// removal are not counted.
  void publish(int a, NodeId folder, uint32_t linked, int64_t items, const Totals& totals);

  /// Bytes a folder walk found (its files' and its own), to be added to the folder and to every
  /// folder above it.
  struct Found {
    NodeId folder;
    Bytes bytes;
  };
  /// The folders one batch of additions passes, each with what it gets and the slot of the
  /// folder above it: an open-addressing table of node ids (kNoNode marks a free slot), and
  /// the slots in use. A walk thread keeps one for all its batches.
  struct UpTable {
    std::vector<NodeId> ids;
    std::vector<Bytes> sums;
    std::vector<int32_t> above;
    std::vector<uint32_t> used;
  };
  /// Adds each found folder's bytes to it, to every folder above it and to the scan's totals, as
  /// one batch under allocator `a`'s lock: a folder above several of them is written once, so
  /// threads that all add below the top folders seldom take those folders' lines from each
  /// other. A batch never interleaves with a removal: a removal takes off exactly what the
  /// batches before it added, and the bytes of a folder it removed (or one below it) that a
  /// later batch brings go nowhere above the removed folder, nor to the totals.
  void addUp(int a, const std::vector<Found>& found, UpTable& table, const Totals& totals);

  /// Counts a file with several hard links, whose node `file` is already stored (its own
  /// figures set) under its folder: its bytes go to each folder above it that no other link of
  /// the same file counts yet, and to the totals only for its first link in the tree. So
  /// every folder counts the file once, whatever order its links are found in.
  /// Under allocator `a`'s lock, as publish.
  void addHardLink(int a, NodeId file, const LinkedFile& identity, Bytes bytes,
                   const Totals& totals);
  /// The number of links of a file (1 for a file stored without addHardLink, and folders).
  uint32_t linkCount(NodeId id) const;
  /// The file on disk behind a node with several links, if it has several.
  std::optional<LinkedFile> linkedFile(NodeId id) const;
  bool hasHardLinks() const { return linkedNodes_.load(std::memory_order_acquire) != 0; }
  /// Records a node's identity with no change to any figure (a copied tree's figures are
  /// copied as they are).
  void copyLink(NodeId id, const LinkedFile& identity);
  /// For each folder, what its children's totals count more than once: a file linked from
  /// two of its subtrees is in both of their totals but once in the folder's. So a folder's
  /// own bytes are its total less its children's totals plus this overlap.
  std::unordered_map<NodeId, Bytes> linkOverlap() const;
  /// The folder's own blocks and length, from the figures of the tree.
  Bytes ownBytes(NodeId folder, const std::unordered_map<NodeId, Bytes>& overlap) const;

  /// The device of the scanned root (0 when unknown, as for most imports).
  uint64_t device() const { return device_.load(std::memory_order_relaxed); }
  void setDevice(uint64_t dev) { device_.store(dev, std::memory_order_relaxed); }

  /// What a removal took off the tree.
  struct Removed {
    uint64_t bytes = 0;
    uint64_t apparent = 0;
    int64_t items = 0;
  };
  /// Marks `id` removed and takes its bytes off every folder above it; its items (itself and
  /// everything linked below it) leave the totals. Nothing is freed: readers holding the node
  /// go on reading valid memory. Removing the root, a removed node or a node below one does
  /// nothing and answers zeros.
  Removed remove(NodeId id);
  /// Bytes and items taken off by removals, so a running scan's counters (which only grow)
  /// can be read as totals of what is left. Read these before the counters.
  uint64_t removedBytes() const { return removedBytes_.load(std::memory_order_acquire); }
  uint64_t removedApparent() const { return removedApparent_.load(std::memory_order_acquire); }
  int64_t removedItems() const { return removedItems_.load(std::memory_order_acquire); }
  /// The number of children of `folder` a listing shows: linked ones that were not removed.
  uint32_t liveChildCount(NodeId folder) const;

  /// Whether the scan that filled this tree ran to its end. A cancelled or superseded scan
  /// leaves its partial tree cached, and what is listed from it must say so.
  bool complete() const { return complete_.load(std::memory_order_acquire); }
  void markComplete() { complete_.store(true, std::memory_order_release); }

  /// A folder whose entries could not be read, with the system's error number (0 when not
  /// known). It stays listed (as the folder it is), but its size and items are unknown rather
  /// than zero. Rare, so kept beside the nodes, not in them.
  void markUnreadable(NodeId id, int error = 0);
  bool isUnreadable(NodeId id) const;
  /// The error number a folder could not be read with, or -1 when it was read.
  int unreadableError(NodeId id) const;
  size_t unreadableCount() const { return unreadableCount_.load(std::memory_order_acquire); }
  /// Every folder marked unreadable, with its error number, in node order.
  std::vector<std::pair<NodeId, int>> unreadableFolders() const;

  /// A mount point of another file system inside the tree: listed, never walked, counted in
  /// no total (a scan stays on its root's volume).
  void markOtherVolume(NodeId id);
  bool isOtherVolume(NodeId id) const;

  /// Entries an exclusion pattern left out (exclusions.h): listed, never opened, counted in no
  /// total; and the rules the walks of this tree apply.
  ExcludedEntries& excluded() { return excluded_; }
  const ExcludedEntries& excluded() const { return excluded_; }

 private:
  static constexpr int kSliceShift = 16;
  static constexpr uint32_t kSliceNodes = 1u << kSliceShift;
  static constexpr uint32_t kSliceMask = kSliceNodes - 1;
  static constexpr uint32_t kNameChunk = 1u << 20;
  static constexpr int kNameShift = 20;
  /// A name record's first byte: the length (below this) and two flags; a longer name's length
  /// follows in two bytes.
  static constexpr size_t kLongName = 63;

  NodeId findChild(NodeId folder, std::string_view name) const;
  const unsigned char* recordAt(uint32_t nameOffset) const {
    return reinterpret_cast<const unsigned char*>(nameChunks_[nameOffset >> kNameShift] +
                                                  (nameOffset & (kNameChunk - 1)));
  }
  /// A folder's first child and child count, the eight bytes before its name record's head.
  uint32_t* folderBlock(const Node& folder) const {
    char* head = nameChunks_[folder.name >> kNameShift] + (folder.name & (kNameChunk - 1));
    return reinterpret_cast<uint32_t*>(head - 2 * sizeof(uint32_t));
  }
  uint32_t& timeSlot(NodeId id) const { return times_[id >> kSliceShift][id & kSliceMask]; }

  std::string rootPath_;
  std::string rootName_;
  /// What a child path of the root starts with: "/" for "/", "" for ".", else cleaned root + "/".
  std::string childPrefix_;

  std::unique_ptr<TreeAllocator[]> allocators_;
  int allocatorCount_;

  // Index -> storage tables. Sized for the whole 32-bit range up front (only touched pages
  // become resident), so readers index them without a lock while writers add slices. Every
  // access to a node reads these pointers: they share their cache line with nothing written
  // while a scan runs.
  alignas(64) Node** slices_;
  uint32_t** times_;  // each slice's modification times, beside its nodes
  char** nameChunks_;

  alignas(64) std::atomic<uint32_t> nextSlice_{0};
  std::atomic<uint32_t> nextNameChunk_{0};

  std::atomic<bool> complete_{false};

  /// Every allocator's lock, in order: what a removal holds.
  class AllAllocators;
  // Read by every batch of additions, written only by removals.
  alignas(64) std::atomic<uint64_t> removedBytes_{0};
  std::atomic<int64_t> removedItems_{0};
  // Removed children per folder, for the item counts of listings. Rare, so kept beside the
  // nodes; removedFolders_ lets readers skip the lookup while nothing was removed.
  mutable std::mutex removedMu_;
  std::unordered_map<NodeId, uint32_t> removedChildren_;
  std::atomic<size_t> removedFolders_{0};

  mutable std::mutex unreadableMu_;
  std::unordered_map<NodeId, int> unreadable_;
  std::atomic<size_t> unreadableCount_{0};
  std::unordered_set<NodeId> otherVolumes_;  // guarded by unreadableMu_
  std::atomic<size_t> otherVolumeCount_{0};
  ExcludedEntries excluded_;

  // Files with several links: each file once (its identity, its bytes and one of its nodes),
  // and each of its nodes with the file's index and the next node of the same file. Open
  // addressing throughout: a scan meets tens of thousands of such files, and node-based maps
  // took more than twice the memory, spread over every walk thread's heap. Not locked itself:
  // the tree holds linksMu_, which is taken inside an allocator's lock (or all of them), never
  // the other way round.
  class LinkTable {
   public:
    struct File {
      LinkedFile identity;
      Bytes bytes;
      NodeId first = kNoNode;  // every node of this file from here, removed ones included
    };
    /// The file with this identity, added with `bytes` when new.
    uint32_t fileFor(const LinkedFile& identity, Bytes bytes);
    /// Records `node` as one of `file`'s nodes; `node` is not in the table yet.
    void add(uint32_t file, NodeId node);
    std::optional<uint32_t> fileOf(NodeId node) const;
    const File& file(uint32_t f) const { return files_[f]; }
    size_t fileCount() const { return files_.size(); }
    size_t nodeCount() const { return nodeCount_; }
    template <class F>
    void forEachNode(uint32_t f, F each) const {
      for (NodeId n = files_[f].first; n != kNoNode; n = nodes_[slotOf(n)].next) each(n);
    }

   private:
    struct NodeSlot {
      NodeId node = kNoNode;
      uint32_t file = 0;
      NodeId next = kNoNode;
    };
    static constexpr uint32_t kFree = UINT32_MAX;
    /// The slot that holds `node`, or the free one where it would go.
    size_t slotOf(NodeId node) const;
    /// The slot of byInode_ that holds the file with this device and inode, or a free one.
    size_t inodeSlot(uint64_t device, uint64_t inode) const;
    std::vector<File> files_;
    std::vector<NodeSlot> nodes_;
    size_t nodeCount_ = 0;
    std::vector<uint32_t> byInode_;  // indexes into files_, kFree where free
  };
  bool isLive(NodeId id) const;
  size_t depthOf(NodeId id) const;
  /// The index in `chain` (a folder and its ancestors, in that order) of the lowest folder
  /// that also lies above `other`.
  size_t commonIndex(const std::vector<NodeId>& chain, NodeId other) const;
  std::vector<NodeId> chainFrom(NodeId folder) const;
  mutable std::mutex linksMu_;
  LinkTable links_;  // guarded by linksMu_
  std::atomic<size_t> linkedNodes_{0};
  std::atomic<uint64_t> device_{0};
  std::atomic<uint64_t> removedApparent_{0};

  std::mutex regionsMu_;
  std::vector<std::pair<void*, size_t>> regions_;  // mappings to release
};

}  // namespace orvane
