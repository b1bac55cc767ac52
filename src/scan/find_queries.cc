#include "scan/find_queries.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <unordered_map>

#include "base/json_text.h"
#include "base/path.h"
#include "base/search_fold.h"
#include "base/text_case.h"
#include "base/utf8.h"
#include "scan/query_support.h"
#include "scan/records.h"

namespace orvane {
namespace {

// How many entries pass between two looks at the stop flag: often enough that a stopped query
// ends within a millisecond, rarely enough that the look costs nothing.
constexpr uint32_t kStopEvery = 4096;
// The same for a search, in steps of matching (about a byte of a name each): a few dozen
// microseconds of work.
constexpr size_t kSearchWorkBetweenLooks = 1u << 16;

// Calls `visit(id, node, flags)` for every entry below `top`, folder by folder. A folder is
// entered when it has linked children; `visit` answers false to stop. Answers false when
// stopped. Flags cost a read of the name record, the one access per entry outside the node
// block, so they are read only when `wantFlags(node)` says so.
template <typename WantFlags, typename Visit>
bool walkBelow(const Tree& tree, NodeId top, const StopFlag& stop, WantFlags wantFlags,
               Visit visit) {
  std::vector<NodeId> stack{top};
  uint32_t sinceCheck = kStopEvery - 1;  // the first look comes before any work
  while (!stack.empty()) {
    const NodeId folderId = stack.back();
    stack.pop_back();
    const Node& folder = tree.node(folderId);
    const uint32_t count = tree.childCount(folder);
    if (count == 0) continue;
    const NodeId first = tree.firstChild(folder);
    const Node* block = &tree.node(first);
    for (uint32_t i = 0; i < count; ++i) {
      // Within a folder too: one folder may hold millions of entries.
      if (++sinceCheck >= kStopEvery) {
        sinceCheck = 0;
        if (stop && stop()) return false;
      }
      const Node& child = block[i];
      if (child.removed()) continue;  // moved to the Trash
      if (tree.childCount(child) > 0) stack.push_back(first + i);
      if (!wantFlags(child)) continue;
      visit(folderId, first + i, child, tree.flags(child));
    }
  }
  return true;
}

// The largest first; equal sizes keep the earlier node.
struct LargerFirst {
  bool operator()(const SizedNode& a, const SizedNode& b) const {
    return a.size != b.size ? a.size > b.size : a.node < b.node;
  }
};
using TopN = TopList<SizedNode, LargerFirst>;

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
  w.Key("isRestricted").Bool(dir && (flags & Tree::kRestricted));
  w.Key("size").Uint(apparent ? n.size(false) : size);
  w.Key("apparentSize").Uint(apparent ? size : n.size(true));
  w.Key("pctParent").Double(volume == 0 ? 0 : static_cast<double>(size) / volume * 100);
  w.Key("itemCount").Uint(items);
  std::string time = "\"";
  AppendRfc3339(time, tree.shownTime(id));
  time += '"';
  w.Key("modTime").Raw(time);
  w.Key("linkCount").Uint(!dir && (flags & Tree::kLinked) ? tree.linkCount(id) : 1);
  w.EndObject();
}

uint64_t volumeSize(const Tree& tree, bool apparent) {
  return tree.node(tree.root()).size(apparent);
}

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
  SeenFiles listed(tree), inFolder(tree);
  auto closeFolder = [&] {
    if (current != kNoNode && own.files > 0) folders.offer(own);
  };
  const bool finished = walkBelow(
      tree, id, stop,
      // Empty entries and folders being walked need no flags: neither is a file with bytes.
      [&tree, apparent](const Node& c) { return tree.childCount(c) == 0 && c.size(apparent) > 0; },
      [&](NodeId folder, NodeId node, const Node& c, uint8_t flags) {
        if (flags & Tree::kDir) return;
        if (folder != current) {
          closeFolder();
          current = folder;
          own = {folder, 0, 0};
          inFolder.clear();
        }
        const uint64_t size = c.size(apparent);
        if (inFolder.first(node, flags)) own.size += size;
        own.files += 1;
        if (files.full() && size < files.last().size) return;
        if (byKind && static_cast<int>(tree.fileKind(c)) != kind) return;
        if (!listed.first(node, flags)) return;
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

namespace {

// Plain patterns up to this long are found with the library's search (its worst case, the
// product of the lengths, stays small); longer ones with a prefix table.
constexpr size_t kShortPattern = 32;

/// The character at s[i] (a code point, or a stray byte as a value past Unicode) and its
/// length in bytes: a `?` takes one, so a name that is not UTF-8 still matches by bytes.
inline uint32_t charAt(std::string_view s, size_t i, size_t& len) {
  const unsigned char b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    len = 1;
    return b;
  }
  uint32_t cp;
  len = DecodeUtf8(s, i, cp);
  if (len == 0) {
    len = 1;
    return 0x110000u + b;
  }
  return cp;
}

template <typename T>
std::vector<uint32_t> prefixTable(const T& p) {
  std::vector<uint32_t> t(p.size(), 0);
  for (size_t i = 1, k = 0; i < p.size(); ++i) {
    while (k > 0 && p[i] != p[k]) k = t[k - 1];
    if (p[i] == p[k]) ++k;
    t[i] = static_cast<uint32_t>(k);
  }
  return t;
}

NamePattern::Run compileRun(std::vector<uint32_t> chars) {
  NamePattern::Run run;
  run.hasAny = std::find(chars.begin(), chars.end(), NamePattern::Run::kAny) != chars.end();
  if (!run.hasAny) {
    // Back to bytes: a stray byte of the pattern stands for itself.
    for (uint32_t c : chars) {
      if (c >= 0x110000u)
        run.bytes += static_cast<char>(c - 0x110000u);
      else
        AppendUtf8(run.bytes, c);
    }
    if (run.bytes.size() > kShortPattern) run.prefix = prefixTable(run.bytes);
    return run;
  }
  run.chars = std::move(chars);
  const size_t k = run.chars.size();
  run.words = (k + 63) / 64;
  for (uint32_t c : run.chars) {
    if (c >= 0x80 && c != NamePattern::Run::kAny) run.rows.push_back({c, 0});
  }
  std::sort(run.rows.begin(), run.rows.end());
  run.rows.erase(std::unique(run.rows.begin(), run.rows.end()), run.rows.end());
  for (size_t r = 0; r < run.rows.size(); ++r) run.rows[r].second = static_cast<uint32_t>(128 + r);
  const size_t rowCount = 128 + run.rows.size() + 1;
  run.masks.assign(rowCount * run.words, 0);
  auto set = [&](size_t row, size_t bit) {
    run.masks[row * run.words + bit / 64] |= 1ull << (bit % 64);
  };
  for (size_t j = 0; j < k; ++j) {
    const uint32_t c = run.chars[j];
    if (c == NamePattern::Run::kAny) {
      for (size_t row = 0; row < rowCount; ++row) set(row, j);
    } else if (c < 0x80) {
      set(c, j);
    } else {
      auto it = std::lower_bound(run.rows.begin(), run.rows.end(), std::make_pair(c, 0u));
      set(it->second, j);
    }
  }
  return run;
}

/// Where `p` (with its prefix table, or none when short) first ends in name[from, ...): the
/// byte after it, or npos.
size_t findBytes(std::string_view name, size_t from, std::string_view p,
                 const std::vector<uint32_t>& prefix) {
  if (prefix.empty()) {
    const size_t at = name.find(p, from);
    return at == std::string_view::npos ? at : at + p.size();
  }
  for (size_t i = from, m = 0; i < name.size(); ++i) {
    while (m > 0 && p[m] != name[i]) m = prefix[m - 1];
    if (p[m] == name[i] && ++m == p.size()) return i + 1;
  }
  return std::string_view::npos;
}

/// Whether `run` matches the name at byte `i`; moves `i` past it when it does.
bool runMatchesAt(const NamePattern::Run& run, std::string_view name, size_t& i) {
  if (!run.hasAny) {
    if (name.compare(i, run.bytes.size(), run.bytes) != 0) return false;
    i += run.bytes.size();
    return true;
  }
  size_t at = i;
  for (uint32_t want : run.chars) {
    if (at >= name.size()) return false;
    size_t len;
    const uint32_t c = charAt(name, at, len);
    if (want != NamePattern::Run::kAny && want != c) return false;
    at += len;
  }
  i = at;
  return true;
}

/// The earliest place `run` ends in name[from, ...): the byte after it, or npos. With
/// `atEnd`, only a match that ends where the name ends counts.
size_t findRun(const NamePattern::Run& run, std::string_view name, size_t from, bool atEnd) {
  if (!run.hasAny) {
    if (!atEnd) return findBytes(name, from, run.bytes, run.prefix);
    const size_t n = run.bytes.size();
    return name.size() >= from + n && name.ends_with(run.bytes) ? name.size()
                                                                : std::string_view::npos;
  }
  const size_t k = run.chars.size();
  size_t found = std::string_view::npos;
  // Shift-and: bit j of `state` says the last j + 1 characters match the run's first j + 1.
  std::vector<uint64_t> state(run.words, 0);
  const uint64_t last = 1ull << ((k - 1) % 64);
  for (size_t i = from; i < name.size();) {
    size_t len;
    const uint32_t c = charAt(name, i, len);
    i += len;
    const uint64_t* mask = run.maskOf(c);
    uint64_t carry = 1;
    for (size_t w = 0; w < run.words; ++w) {
      const uint64_t next = state[w] >> 63;
      state[w] = ((state[w] << 1) | carry) & mask[w];
      carry = next;
    }
    if (state[run.words - 1] & last) {
      if (!atEnd) return i;
      if (i == name.size()) found = i;
    }
  }
  return found;
}

}  // namespace

const uint64_t* NamePattern::Run::maskOf(uint32_t c) const {
  if (c < 0x80) return &masks[c * words];
  auto it = std::lower_bound(rows.begin(), rows.end(), std::make_pair(c, 0u));
  const size_t row = it != rows.end() && it->first == c ? it->second : 128 + rows.size();
  return &masks[row * words];
}

NamePattern::NamePattern(std::string_view pattern) : folded_(SearchFolded(pattern)) {
  wildcards_ = folded_.find_first_of("*?") != std::string::npos;
  costPerName_ = folded_.size();
  if (!wildcards_) {
    if (folded_.size() > kShortPattern) bytePrefix_ = prefixTable(folded_);
    return;
  }
  stars_ = folded_.find('*') != std::string::npos;
  anchoredStart_ = folded_.front() != '*';
  anchoredEnd_ = folded_.back() != '*';
  std::vector<uint32_t> chars;
  for (size_t i = 0; i <= folded_.size();) {
    if (i == folded_.size() || folded_[i] == '*') {
      if (!chars.empty()) runs_.push_back(compileRun(std::move(chars)));
      chars.clear();
      ++i;
      continue;
    }
    size_t len;
    const uint32_t c = charAt(folded_, i, len);
    chars.push_back(c == '?' ? Run::kAny : c);
    i += len;
  }
  // A run with `?` costs a word per 64 of its characters at each character of the name.
  for (const Run& r : runs_) costPerByte_ += r.words;
}

bool NamePattern::Matches(std::string_view name, std::string& scratch) const {
  scratch.clear();
  AppendSearchFolded(scratch, name);
  return matchesFolded(scratch);
}

bool NamePattern::containsFolded(std::string_view name) const {
  return findBytes(name, 0, folded_, bytePrefix_) != std::string_view::npos;
}

bool NamePattern::matchesFolded(std::string_view name) const {
  if (!wildcards_) return containsFolded(name);
  size_t pos = 0;
  size_t first = 0, end = runs_.size();
  if (anchoredStart_) {
    if (!runMatchesAt(runs_[0], name, pos)) return false;
    if (!stars_) return pos == name.size();
    first = 1;
  }
  if (anchoredEnd_) --end;
  // Each run in turn at its earliest place leaves the most room for the runs after it.
  for (size_t r = first; r < end; ++r) {
    pos = findRun(runs_[r], name, pos, false);
    if (pos == std::string_view::npos) return false;
  }
  if (!anchoredEnd_) return true;
  if (end < first) return true;  // the one run was anchored at the start and matched
  return findRun(runs_[end], name, pos, true) != std::string_view::npos;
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
  // The stop flag is looked at by the work done (the names matched, weighed by the pattern's
  // cost), not by folders: a folder may hold a million names, or a few very long ones.
  size_t work = kSearchWorkBetweenLooks;  // the first look comes before any work
  auto stopNow = [&](size_t cost) {
    work += cost;
    if (work < kSearchWorkBetweenLooks) return false;
    work = 0;
    return stop && stop();
  };
  bool stopped = false;
  // Breadth first, so the matches nearest the folder come first: those a user most often
  // means, and the ones shown when there are more than the cap.
  std::vector<NodeId> queue{id};
  for (size_t head = 0; head < queue.size() && !stopped; ++head) {
    if (stopNow(1)) {
      stopped = true;
      break;
    }
    if (overdue()) flush();
    const Node& folder = tree.node(queue[head]);
    const uint32_t count = tree.childCount(folder);
    if (count == 0) continue;
    const NodeId first = tree.firstChild(folder);
    const Node* block = &tree.node(first);
    // A folder may hold tens of thousands of matches: its rows go out in batches as they are
    // found, not once it has been read to the end.
    for (uint32_t i = 0; i < count; ++i) {
      if ((i & (kStopEvery - 1)) == kStopEvery - 1 && overdue()) flush();
      const Node& child = block[i];
      if (child.removed()) continue;
      if (tree.childCount(child) > 0) queue.push_back(first + i);
      const std::string_view name = tree.name(child);
      if (stopNow(pattern.Cost(name.size()))) {
        stopped = true;
        break;
      }
      if (!pattern.Matches(name, scratch)) continue;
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
      tree, id, stop, [&tree](const Node& c) { return tree.childCount(c) == 0; },
      [&](NodeId, NodeId node, const Node& c, uint8_t flags) {
        if (flags & Tree::kDir) return;
        if (!counted.first(node, flags)) return;
        const std::string_view name = tree.name(c);
        const uint64_t size = c.size(apparent);
        KindTotal& k = out.kinds[static_cast<int>(tree.fileKind(c))];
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
