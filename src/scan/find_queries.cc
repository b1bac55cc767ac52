#include "scan/find_queries.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "base/json_text.h"
#include "base/path.h"
#include "base/text_case.h"
#include "base/utf8.h"
#include "scan/records.h"

namespace orvane {
namespace {

// How many entries pass between two looks at the stop flag: often enough that a stopped query
// ends within a millisecond, rarely enough that the look costs nothing.
constexpr uint32_t kStopEvery = 4096;

// Calls `visit(id, node, flags)` for every entry below `top`, folder by folder. A folder is
// entered when it has linked children; `visit` answers false to stop. Answers false when
// stopped. Flags cost a read of the name record, the one access per entry outside the node
// block, so they are read only when `wantFlags(node)` says so.
template <typename WantFlags, typename Visit>
bool walkBelow(const Tree& tree, NodeId top, const StopFlag& stop, WantFlags wantFlags,
               Visit visit) {
  std::vector<NodeId> stack{top};
  uint32_t sinceCheck = kStopEvery;  // the first look comes before any work
  while (!stack.empty()) {
    const NodeId folderId = stack.back();
    stack.pop_back();
    const Node& folder = tree.node(folderId);
    const uint32_t count = folder.childCount.load(std::memory_order_acquire);
    if (count == 0) continue;
    if (sinceCheck >= kStopEvery) {
      sinceCheck = 0;
      if (stop && stop()) return false;
    }
    sinceCheck += count;
    const NodeId first = folder.children;
    const Node* block = &tree.node(first);
    for (uint32_t i = 0; i < count; ++i) {
      const Node& child = block[i];
      if (child.removed()) continue;  // moved to the Trash
      if (child.childCount.load(std::memory_order_acquire) > 0) stack.push_back(first + i);
      if (!wantFlags(child)) continue;
      visit(folderId, first + i, child, tree.flags(child));
    }
  }
  return true;
}

// A min-heap of at most `limit` entries: the smallest kept is on top, so one comparison turns
// away almost every entry of a large tree. Equal sizes keep the earlier node.
class TopN {
 public:
  explicit TopN(size_t limit) : limit_(limit) { heap_.reserve(limit); }

  // The size an entry must beat to get in.
  uint64_t floor() const { return heap_.size() < limit_ ? 0 : heap_.front().size; }
  bool full() const { return heap_.size() >= limit_; }

  void offer(const SizedNode& e) {
    if (heap_.size() < limit_) {
      heap_.push_back(e);
      std::push_heap(heap_.begin(), heap_.end(), smallerOnTop);
    } else if (smallerOnTop(e, heap_.front())) {
      std::pop_heap(heap_.begin(), heap_.end(), smallerOnTop);
      heap_.back() = e;
      std::push_heap(heap_.begin(), heap_.end(), smallerOnTop);
    }
  }

  std::vector<SizedNode> take() {
    std::sort(heap_.begin(), heap_.end(), smallerOnTop);
    return std::move(heap_);
  }

 private:
  // "a ranks before b": larger, or as large and earlier in the tree.
  static bool smallerOnTop(const SizedNode& a, const SizedNode& b) {
    return a.size != b.size ? a.size > b.size : a.node < b.node;
  }
  size_t limit_;
  std::vector<SizedNode> heap_;
};

// One listing entry, as GetFolderContents writes them; pctParent is the share of `volume`, in
// the figure `size` is given in. The other figure is the entry's own.
void appendEntry(JsonWriter& w, const Tree& tree, NodeId id, uint64_t size, uint64_t items,
                 uint64_t volume, bool apparent) {
  const Node& n = tree.node(id);
  const uint8_t flags = tree.flags(n);
  const bool dir = flags & Tree::kDir;
  w.BeginObject();
  if (id == tree.root())
    w.Key("name").String(BaseName(tree.rootPath()));
  else
    w.Key("name").String(tree.name(n));
  w.Key("path").String(tree.pathOf(id));
  w.Key("isDir").Bool(dir);
  w.Key("isRestricted").Bool(flags & Tree::kRestricted);
  w.Key("size").Uint(apparent ? n.size(false) : size);
  w.Key("apparentSize").Uint(apparent ? size : n.size(true));
  w.Key("pctParent").Double(volume == 0 ? 0 : static_cast<double>(size) / volume * 100);
  w.Key("itemCount").Uint(items);
  std::string time = "\"";
  AppendRfc3339(time, n.shownTime());
  time += '"';
  w.Key("modTime").Raw(time);
  w.Key("linkCount").Uint(dir ? 1 : tree.linkCount(id));
  w.EndObject();
}

uint64_t volumeSize(const Tree& tree, bool apparent) {
  return tree.node(tree.root()).size(apparent);
}

// Files met more than once through their hard links, so each counts once. Empty (and free) in
// a tree without links.
class SeenFiles {
 public:
  explicit SeenFiles(const Tree& tree) : tree_(tree), any_(tree.hasHardLinks()) {}
  /// False when `node` is a link of a file met before.
  bool first(NodeId node) {
    if (!any_) return true;
    const auto link = tree_.linkedFile(node);
    return !link || seen_.insert({link->device, link->inode}).second;
  }

 private:
  struct Hash {
    size_t operator()(const std::pair<uint64_t, uint64_t>& k) const {
      return std::hash<uint64_t>{}(k.second * 0x9E3779B97F4A7C15ull ^ k.first);
    }
  };
  const Tree& tree_;
  bool any_;
  std::unordered_set<std::pair<uint64_t, uint64_t>, Hash> seen_;
};

}  // namespace

std::string_view ExtensionOf(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

// ---- largest ----

Largest FindLargest(const Tree& tree, NodeId id, int limit, int kind, const StopFlag& stop,
                    bool apparent) {
  const size_t n = static_cast<size_t>(std::clamp(limit, 1, 1000));
  const bool byKind = kind >= 0 && kind < kFileKindCount;
  TopN files(n), folders(n);
  // The folder whose block is being read and what its files hold so far. Blocks are read one
  // after another, so a leaf folder's total is complete when the next block begins.
  NodeId current = kNoNode;
  SizedNode own;
  // A file linked twice lists once; a folder holding two of its links counts it once.
  SeenFiles listed(tree);
  std::unique_ptr<SeenFiles> inFolder;
  auto closeFolder = [&] {
    if (current != kNoNode && own.files > 0) folders.offer(own);
  };
  const bool finished = walkBelow(
      tree, id, stop,
      // Empty entries and folders being walked need no flags: neither is a file with bytes.
      [apparent](const Node& c) {
        return c.childCount.load(std::memory_order_relaxed) == 0 && c.size(apparent) > 0;
      },
      [&](NodeId folder, NodeId node, const Node& c, uint8_t flags) {
        if (flags & Tree::kDir) return;
        if (folder != current) {
          closeFolder();
          current = folder;
          own = {folder, 0, 0};
          if (tree.hasHardLinks()) inFolder = std::make_unique<SeenFiles>(tree);
        }
        const uint64_t size = c.size(apparent);
        if (!inFolder || inFolder->first(node)) own.size += size;
        own.files += 1;
        if (files.full() && size < files.floor()) return;
        if (byKind && static_cast<int>(Tree::fileKind(c)) != kind) return;
        if (!listed.first(node)) return;
        files.offer({node, size, 0});
      });
  closeFolder();
  Largest out;
  out.stopped = !finished;
  if (out.stopped) return out;
  out.files = files.take();
  out.folders = folders.take();
  return out;
}

std::string LargestJson(const Tree& tree, NodeId id, const std::string& path, int limit, int kind,
                        const StopFlag& stop, bool apparent) {
  Largest found = FindLargest(tree, id, limit, kind, stop, apparent);
  if (found.stopped) return {};
  const uint64_t volume = volumeSize(tree, apparent);
  RefreshTimeZone();
  JsonWriter w;
  w.Reserve(256 * (found.files.size() + found.folders.size()) + 64);
  w.BeginObject();
  w.Key("path").String(path);
  w.Key("volumeSize").Uint(volume);
  w.Key("files").BeginArray();
  for (const SizedNode& e : found.files) appendEntry(w, tree, e.node, e.size, 0, volume, apparent);
  w.EndArray();
  w.Key("folders").BeginArray();
  for (const SizedNode& e : found.folders)
    appendEntry(w, tree, e.node, e.size, e.files, volume, apparent);
  w.EndArray();
  w.EndObject();
  return w.Take();
}

// ---- search ----

NamePattern::NamePattern(std::string_view pattern) : folded_(FoldCase(pattern)) {
  wildcards_ = folded_.find_first_of("*?") != std::string::npos;
}

bool NamePattern::Matches(std::string_view name, std::string& scratch) const {
  scratch.clear();
  AppendFoldedCase(scratch, name);
  return matchesFolded(scratch);
}

bool NamePattern::matchesFolded(std::string_view name) const {
  if (!wildcards_) return name.find(folded_) != std::string_view::npos;
  // Whole-name wildcard match, greedy with one step back to the last `*`: linear in practice,
  // never worse than the product of the two lengths. `?` takes one character (a whole UTF-8
  // sequence, or one byte that is not part of one).
  auto charLen = [](std::string_view s, size_t i) {
    uint32_t cp;
    const size_t len = DecodeUtf8(s, i, cp);
    return len == 0 ? size_t{1} : len;
  };
  const std::string_view p = folded_;
  size_t ni = 0, pi = 0;
  size_t starP = std::string_view::npos, starN = 0;
  while (ni < name.size()) {
    if (pi < p.size() && p[pi] == '*') {
      starP = pi++;
      starN = ni;
    } else if (pi < p.size() && p[pi] == '?') {
      ++pi;
      ni += charLen(name, ni);
    } else if (pi < p.size() && p[pi] == name[ni]) {
      ++pi;
      ++ni;
    } else if (starP != std::string_view::npos) {
      pi = starP + 1;
      starN += charLen(name, starN);
      ni = starN;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

int64_t SearchNames(const Tree& tree, NodeId id, const NamePattern& pattern,
                    const SearchLimits& limits, const StopFlag& stop,
                    const std::function<void(std::string rowsJson, uint64_t total)>& onBatch,
                    bool apparent) {
  using Clock = std::chrono::steady_clock;
  const uint64_t volume = volumeSize(tree, apparent);
  RefreshTimeZone();
  uint64_t total = 0;
  size_t sent = 0;
  std::vector<NodeId> pending;
  auto lastBatch = Clock::now();
  auto wait = std::chrono::milliseconds(limits.firstBatchMillis);
  auto flush = [&] {
    JsonWriter w;
    w.Reserve(pending.size() * 200 + 2);
    w.BeginArray();
    for (NodeId n : pending) {
      const Node& node = tree.node(n);
      appendEntry(w, tree, n, node.size(apparent), tree.isDir(node) ? tree.liveChildCount(n) : 0,
                  volume, apparent);
    }
    w.EndArray();
    sent += pending.size();
    pending.clear();
    onBatch(w.Take(), total);
    lastBatch = Clock::now();
    wait = std::chrono::milliseconds(limits.batchMillis);
  };
  // Whether the rows waiting make a batch: enough of them, or (looked at only every few
  // thousand entries, where the clock costs nothing) long enough since the last batch.
  auto full = [&] {
    return pending.size() >= (sent == 0 ? limits.firstBatchRows : limits.batchRows);
  };
  auto overdue = [&] { return !pending.empty() && Clock::now() - lastBatch >= wait; };

  std::string scratch;
  uint32_t sinceClock = kStopEvery;  // the first look comes before any work
  bool stopped = false;
  // Breadth first, so the matches nearest the folder come first: those a user most often
  // means, and the ones shown when there are more than the cap.
  std::vector<NodeId> queue{id};
  for (size_t head = 0; head < queue.size(); ++head) {
    if (sinceClock >= kStopEvery) {
      sinceClock = 0;
      if (stop && stop()) {
        stopped = true;
        break;
      }
    }
    if (overdue()) flush();
    const Node& folder = tree.node(queue[head]);
    const uint32_t count = folder.childCount.load(std::memory_order_acquire);
    if (count == 0) continue;
    sinceClock += count;
    const NodeId first = folder.children;
    const Node* block = &tree.node(first);
    // A folder may hold tens of thousands of matches: its rows go out in batches as they are
    // found, not once it has been read to the end.
    for (uint32_t i = 0; i < count; ++i) {
      if ((i & (kStopEvery - 1)) == kStopEvery - 1 && overdue()) flush();
      const Node& child = block[i];
      if (child.removed()) continue;
      if (child.childCount.load(std::memory_order_acquire) > 0) queue.push_back(first + i);
      if (!pattern.Matches(tree.name(child), scratch)) continue;
      ++total;
      if (sent + pending.size() < limits.rowCap) {
        pending.push_back(first + i);
        if (full()) flush();
      }
    }
  }
  if (stopped) return -1;
  flush();
  return static_cast<int64_t>(total);
}

// ---- space by kind ----

SpaceByKind FindSpaceByKind(const Tree& tree, NodeId id, int topExtensions, const StopFlag& stop,
                            bool apparent) {
  SpaceByKind out;
  SeenFiles counted(tree);  // a file with several links counts once
  // Extensions are keyed lower-cased. Nearly all are short: those are packed into one word
  // (bytes, high first, so no two differ only by length), which hashes and compares as an
  // integer; the few longer ones go to a map of strings.
  struct Agg {
    uint64_t size = 0, count = 0;
  };
  std::unordered_map<uint64_t, Agg> shortExtensions;
  std::unordered_map<std::string, Agg> longExtensions;
  std::string key;
  const bool finished = walkBelow(
      tree, id, stop,
      [](const Node& c) { return c.childCount.load(std::memory_order_relaxed) == 0; },
      [&](NodeId, NodeId node, const Node& c, uint8_t flags) {
        if (flags & Tree::kDir) return;
        if (!counted.first(node)) return;
        const std::string_view name = tree.name(c);
        const uint64_t size = c.size(apparent);
        KindTotal& k = out.kinds[static_cast<int>(Tree::fileKind(c))];
        k.size += size;
        k.count += 1;
        out.size += size;
        out.files += 1;
        const std::string_view ext = ExtensionOf(name);
        Agg* a;
        if (ext.size() < 8) {
          uint64_t packed = 1;  // a leading one keeps the length: "a" is not "\0a"
          for (unsigned char ch : ext)
            packed = (packed << 8) | (ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
          a = &shortExtensions[packed];
        } else {
          key.assign(ext);
          for (char& ch : key)
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
          a = &longExtensions[key];
        }
        a->size += size;
        a->count += 1;
      });
  std::unordered_map<std::string, Agg> byExtension = std::move(longExtensions);
  for (const auto& [packed, agg] : shortExtensions) {
    std::string ext;
    for (uint64_t p = packed; p > 1; p >>= 8) ext.insert(ext.begin(), static_cast<char>(p & 0xFF));
    byExtension[ext] = agg;
  }
  out.stopped = !finished;
  if (out.stopped) return out;
  std::vector<ExtensionTotal> all;
  all.reserve(byExtension.size());
  for (auto& [ext, a] : byExtension) all.push_back({ext, a.size, a.count});
  const size_t top = std::min(all.size(), static_cast<size_t>(std::max(0, topExtensions)));
  auto before = [](const ExtensionTotal& a, const ExtensionTotal& b) {
    if (a.size != b.size) return a.size > b.size;
    if (a.count != b.count) return a.count > b.count;
    return a.extension < b.extension;
  };
  std::partial_sort(all.begin(), all.begin() + static_cast<ptrdiff_t>(top), all.end(), before);
  all.resize(top);
  out.extensions = std::move(all);
  return out;
}

std::string SpaceByKindJson(const Tree& tree, NodeId id, const std::string& path,
                            const StopFlag& stop, bool apparent) {
  SpaceByKind found = FindSpaceByKind(tree, id, 20, stop, apparent);
  if (found.stopped) return {};
  JsonWriter w;
  w.BeginObject();
  w.Key("path").String(path);
  w.Key("size").Uint(found.size);
  w.Key("files").Uint(found.files);
  w.Key("kinds").BeginArray();
  for (int k = 0; k < kFileKindCount; ++k) {
    w.BeginObject();
    w.Key("kind").String(FileKindName(static_cast<FileKind>(k)));
    w.Key("size").Uint(found.kinds[k].size);
    w.Key("count").Uint(found.kinds[k].count);
    w.EndObject();
  }
  w.EndArray();
  w.Key("extensions").BeginArray();
  for (const ExtensionTotal& e : found.extensions) {
    w.BeginObject();
    w.Key("extension").String(e.extension);
    w.Key("size").Uint(e.size);
    w.Key("count").Uint(e.count);
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return w.Take();
}

}  // namespace orvane
