#include "scan/scanner.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <thread>

#include "base/path.h"
#include "base/json_text.h"
#include "scan/protection.h"
#include "scan/walker.h"

namespace orvane {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kTick = std::chrono::milliseconds(200);

int64_t millisSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

FolderContents buildFolderContents(const Tree& tree, NodeId id, const std::string& path) {
  const Node& folder = tree.node(id);
  FolderContents c;
  c.path = path;
  c.isPartial = !tree.complete();
  const uint32_t count = folder.childCount.load(std::memory_order_acquire);
  c.totalSize = folder.liveSize.load(std::memory_order_relaxed);
  if (count == 0) return c;
  const Node* block = &tree.node(folder.children);
  c.entries.resize(count);
  const double total = static_cast<double>(c.totalSize);
  for (uint32_t i = 0; i < count; ++i) {
    const Node& child = block[i];
    FolderEntry& e = c.entries[i];
    std::string_view name = tree.name(child);
    uint8_t flags = tree.flags(child);
    e.name.assign(name);
    e.path = tree.childPath(id, path, name);
    e.isDir = flags & Tree::kDir;
    e.isRestricted = flags & Tree::kRestricted;
    e.size = child.liveSize.load(std::memory_order_relaxed);
    e.pctParent = c.totalSize == 0 ? 0 : static_cast<double>(e.size) / total * 100;
    e.itemCount = e.isDir ? child.childCount.load(std::memory_order_acquire) : 0;
    e.modTime = child.modTime.load(std::memory_order_acquire);
    e.isUnreadable = e.isDir && tree.isUnreadable(folder.children + i);
    if (e.isDir) {
      ++c.folderCount;
    } else {
      ++c.fileCount;
    }
  }
  return c;
}

// The same listing written straight to JSON from the tree, with no record in between: the page
// asks for listings of folders with tens of thousands of entries. Appends to `out`, so an event's
// argument list is built around it without a copy of the whole text.
void appendFolderContentsJson(std::string& out, const Tree& tree, NodeId id,
                              const std::string& path) {
  const Node& folder = tree.node(id);
  const uint32_t count = folder.childCount.load(std::memory_order_acquire);
  const uint64_t totalSize = folder.liveSize.load(std::memory_order_relaxed);
  const double total = static_cast<double>(totalSize);
  const bool anyUnreadable = tree.unreadableCount() > 0;
  RefreshTimeZone();
  out.reserve(out.size() + 180 + size_t{count} * (220 + path.size()));
  out += "{\"path\":";
  AppendJsonString(out, path);
  out += ",\"entries\":";
  int64_t folders = 0, files = 0;
  if (count == 0) {
    out += "null";
  } else {
    // Every child path is the same prefix plus the name; the prefix ends at a "/" (or is empty),
    // so its escaped form can be written once and reused.
    std::string prefix = tree.childPath(id, path, "");
    std::string escapedPrefix;
    AppendJsonString(escapedPrefix, prefix);
    escapedPrefix.pop_back();  // the closing quote
    const Node* block = &tree.node(folder.children);
    char buf[24];
    out += '[';
    for (uint32_t i = 0; i < count; ++i) {
      const Node& child = block[i];
      std::string_view name = tree.name(child);
      const uint8_t flags = tree.flags(child);
      const bool isDir = flags & Tree::kDir;
      const uint64_t size = child.liveSize.load(std::memory_order_relaxed);
      if (i) out += ',';
      out += "{\"name\":";
      AppendJsonString(out, name);
      out += ",\"path\":";
      out += escapedPrefix;
      size_t mark = out.size();
      AppendJsonString(out, name);
      out.erase(mark, 1);  // the name's opening quote: it continues the prefix
      out += isDir ? ",\"isDir\":true" : ",\"isDir\":false";
      out += (flags & Tree::kRestricted) ? ",\"isRestricted\":true" : ",\"isRestricted\":false";
      out += ",\"size\":";
      out.append(buf, std::to_chars(buf, buf + sizeof buf, size).ptr);
      out += ",\"pctParent\":";
      AppendJsonDouble(out, totalSize == 0 ? 0 : static_cast<double>(size) / total * 100);
      out += ",\"itemCount\":";
      const int64_t items = isDir ? child.childCount.load(std::memory_order_acquire) : 0;
      out.append(buf, std::to_chars(buf, buf + sizeof buf, items).ptr);
      out += ",\"modTime\":\"";
      AppendRfc3339(out, child.modTime.load(std::memory_order_acquire));
      out += isDir && anyUnreadable && tree.isUnreadable(folder.children + i)
                 ? "\",\"isUnreadable\":true}"
                 : "\",\"isUnreadable\":false}";
      ++(isDir ? folders : files);
    }
    out += ']';
  }
  char buf[24];
  out += ",\"totalSize\":";
  out.append(buf, std::to_chars(buf, buf + sizeof buf, totalSize).ptr);
  out += ",\"folderCount\":";
  out.append(buf, std::to_chars(buf, buf + sizeof buf, folders).ptr);
  out += ",\"fileCount\":";
  out.append(buf, std::to_chars(buf, buf + sizeof buf, files).ptr);
  out += tree.complete() ? ",\"isPartial\":false}" : ",\"isPartial\":true}";
}

std::string folderContentsJson(const Tree& tree, NodeId id, const std::string& path) {
  std::string out;
  appendFolderContentsJson(out, tree, id, path);
  return out;
}

// The compact listing the page browses with: the same figures as a FolderContents, column by
// column, and no path per entry (each is `prefix` + name). A folder of 100,000 entries is about a
// fifth of its FolderContents text, and the page decodes arrays of numbers far faster than
// objects. Times are Unix seconds, null where unknown; `flags` holds kListingFolder and friends.
std::string folderListingJson(const Tree& tree, NodeId id, const std::string& path) {
  const Node& folder = tree.node(id);
  const uint32_t count = folder.childCount.load(std::memory_order_acquire);
  const uint64_t totalSize = folder.liveSize.load(std::memory_order_relaxed);
  const bool anyUnreadable = tree.unreadableCount() > 0;
  std::string names, flags, sizes, items, times;
  names.reserve(size_t{count} * 24);
  flags.reserve(size_t{count} * 2);
  sizes.reserve(size_t{count} * 8);
  items.reserve(size_t{count} * 2);
  times.reserve(size_t{count} * 11);
  int64_t folders = 0;
  char buf[24];
  const Node* block = count ? &tree.node(folder.children) : nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    const Node& child = block[i];
    const uint8_t f = tree.flags(child);
    const bool isDir = f & Tree::kDir;
    int bits = 0;
    if (isDir) bits |= kListingFolder;
    if (f & Tree::kRestricted) bits |= kListingRestricted;
    if (isDir && anyUnreadable && tree.isUnreadable(folder.children + i)) {
      bits |= kListingUnreadable;
    }
    if (i) {
      names += ',';
      flags += ',';
      sizes += ',';
      items += ',';
      times += ',';
    }
    AppendJsonString(names, tree.name(child));
    flags.append(buf, std::to_chars(buf, buf + sizeof buf, bits).ptr);
    sizes.append(buf,
                 std::to_chars(buf, buf + sizeof buf,
                               child.liveSize.load(std::memory_order_relaxed))
                     .ptr);
    const int64_t n = isDir ? child.childCount.load(std::memory_order_acquire) : 0;
    items.append(buf, std::to_chars(buf, buf + sizeof buf, n).ptr);
    const int64_t t = child.modTime.load(std::memory_order_acquire);
    if (t == kZeroTime) {
      times += "null";
    } else {
      times.append(buf, std::to_chars(buf, buf + sizeof buf, t).ptr);
    }
    folders += isDir;
  }
  std::string out;
  out.reserve(names.size() + flags.size() + sizes.size() + items.size() + times.size() +
              2 * path.size() + 200);
  out += "{\"path\":";
  AppendJsonString(out, path);
  out += ",\"prefix\":";
  AppendJsonString(out, tree.childPath(id, path, ""));
  out += ",\"names\":[";
  out += names;
  out += "],\"flags\":[";
  out += flags;
  out += "],\"sizes\":[";
  out += sizes;
  out += "],\"itemCounts\":[";
  out += items;
  out += "],\"modTimes\":[";
  out += times;
  out += "],\"totalSize\":";
  out.append(buf, std::to_chars(buf, buf + sizeof buf, totalSize).ptr);
  out += ",\"folderCount\":";
  out.append(buf, std::to_chars(buf, buf + sizeof buf, folders).ptr);
  out += ",\"fileCount\":";
  out.append(buf, std::to_chars(buf, buf + sizeof buf, int64_t{count} - folders).ptr);
  out += tree.complete() ? ",\"isPartial\":false}" : ",\"isPartial\":true}";
  return out;
}

// Decides which periodic listings of the root go out. The root of a volume can hold a million
// entries, and its listing is then hundreds of megabytes of text: sending it every tick, changed
// or not, buried the listeners (and the memory holding their queues). A listing that has not
// changed since the last one sent is not sent again, and a large one goes out at most once a
// second. The final listing is never throttled.
class ListingThrottle {
 public:
  static constexpr uint32_t kLargeEntries = 10000;
  static constexpr auto kLargeEvery = std::chrono::seconds(1);

  /// Whether a listing of `entries` entries is to be encoded now (and then counts as encoded).
  bool Due(uint32_t entries, Clock::time_point now) {
    if (entries < kLargeEntries) return true;
    if (encodedLarge_ && now - lastLarge_ < kLargeEvery) return false;
    encodedLarge_ = true;
    lastLarge_ = now;
    return true;
  }
  /// Whether `encoded` differs from the last listing sent; if so it counts as sent.
  bool Changed(std::string_view encoded) {
    size_t hash = std::hash<std::string_view>{}(encoded);
    if (sentAny_ && hash == lastHash_ && encoded.size() == lastSize_) return false;
    sentAny_ = true;
    lastHash_ = hash;
    lastSize_ = encoded.size();
    return true;
  }

 private:
  bool encodedLarge_ = false;
  Clock::time_point lastLarge_;
  bool sentAny_ = false;
  size_t lastHash_ = 0;
  size_t lastSize_ = 0;
};

}  // namespace

// One call of ScanDrive: its cancel handle and the order in which scans began, so that a scan
// that was overtaken never clears the handle or the marker of the scan that overtook it.
struct Scanner::Running {
  uint64_t seq;
  std::shared_ptr<CancelScope> scope;
  std::mutex mu;
  std::condition_variable wake;  // stops the progress reporter early
  bool stopReporter = false;
};

Scanner::Scanner(std::shared_ptr<const ProtectionPolicy> policy, ExcludedDevices excluded)
    : policy_(policy ? std::move(policy) : PlatformProtectionPolicy()),
      pool_(WalkPool::Shared()),
      excluded_(std::move(excluded)) {}

Scanner::Scanner(std::shared_ptr<const ProtectionPolicy> policy, std::shared_ptr<WalkPool> pool,
                 ExcludedDevices excluded)
    : policy_(std::move(policy)), pool_(std::move(pool)), excluded_(std::move(excluded)) {}

Scanner::~Scanner() { CancelScan(); }

Result<std::string> Scanner::ScanRoot(const std::string& path) {
  if (path.empty()) return Error{"no folder given to scan"};
  if (path.find('\0') != std::string::npos) return Error{"cannot scan a path with a NUL byte"};
  std::string root = CleanPath(path);
  struct stat st {};
  if (stat(root.c_str(), &st) != 0) {
    return Error{"cannot scan " + root + ": " + std::strerror(errno)};
  }
  if (!S_ISDIR(st.st_mode)) return Error{"cannot scan " + root + ": not a folder"};
  return root;
}

Result<void> Scanner::ScanDrive(const ScanContext& ctx, const std::string& requested) {
  auto checked = ScanRoot(requested);
  if (!checked) return Error{checked.error()};
  const std::string& path = *checked;
  auto run = std::make_shared<Running>();
  run->seq = nextSeq_.fetch_add(1) + 1;
  run->scope = ctx.life->Derive();

  // Store this scan's cancel handle, cancelling the one it replaces. A scan that began earlier
  // but got here later is the one that is superseded.
  std::shared_ptr<Running> previous;
  {
    std::lock_guard lock(cancelMu);
    if (running && running->seq > run->seq) {
      previous = run;
    } else {
      previous = std::exchange(running, run);
    }
  }
  if (previous) {
    previous->scope->Cancel();
    std::lock_guard lock(previous->mu);
    previous->wake.notify_all();
  }
  {
    std::unique_lock lock(scanningDriveMu);
    if (markerSeq_ < run->seq) {
      scanningDrive = path;
      markerSeq_ = run->seq;
    }
  }

  auto tree = std::make_shared<Tree>(path, pool_->threads());
  if (cacheStoreHook_) cacheStoreHook_(path);
  {
    // Ordered by scan number, as the cancel handle and the marker are: a scan that began
    // earlier but gets here later must not hide the newer scan's tree behind its own.
    std::unique_lock lock(cacheMu);
    uint64_t& newest = cacheSeq_[path];
    if (newest < run->seq) {
      newest = run->seq;
      cache[path] = tree;
    }
  }

  ScanObserver* observer = ctx.observer.get();
  ScanCounters counters;
  const auto start = Clock::now();
  std::thread reporter([&] {
    auto next = start + kTick;
    ListingThrottle listing;
    std::unique_lock lock(run->mu);
    for (;;) {
      if (run->wake.wait_until(lock, next,
                               [&] { return run->stopReporter || run->scope->Cancelled(); }))
        return;
      if (run->scope->Cancelled()) return;
      lock.unlock();
      ScanProgress p;
      p.drivePath = path;
      p.itemsScanned = counters.items.load(std::memory_order_relaxed);
      p.totalSize = counters.bytes.load(std::memory_order_relaxed);
      p.currentPath = tree->pathOf(counters.current.load(std::memory_order_acquire));
      p.isComplete = false;
      p.elapsedMs = millisSince(start);
      p.unreadableFolders = static_cast<int64_t>(tree->unreadableCount());
      std::string contents;
      const uint32_t entries = tree->node(tree->root()).childCount.load(std::memory_order_acquire);
      if (listing.Due(entries, Clock::now())) contents = folderContentsJson(*tree, tree->root(), path);
      if (observer && !run->scope->Cancelled()) {
        observer->Progress(p);
        if (!contents.empty() && listing.Changed(contents)) observer->Listing(std::move(contents));
      }
      // A tick that fell due during the emission is taken at once; any further missed ones are
      // dropped, and the ticks stay on their 200 ms schedule.
      auto now = Clock::now();
      next += kTick;
      if (next < now) next += ((now - next) / kTick) * kTick;
      lock.lock();
    }
  });

  pool_->Walk(tree, run->scope, policy_.get(), excluded_ ? excluded_() : std::vector<uint64_t>(),
              counters);

  // The reporter stops before the final pair, so no periodic snapshot can follow it.
  {
    std::lock_guard lock(run->mu);
    run->stopReporter = true;
  }
  run->wake.notify_all();
  reporter.join();

  const bool cancelled = run->scope->Cancelled();
  ScanProgress final;
  if (!cancelled) {
    tree->markComplete();
    final.drivePath = path;
    final.itemsScanned = counters.items.load();
    final.totalSize = tree->node(tree->root()).liveSize.load();
    final.isComplete = true;
    final.elapsedMs = millisSince(start);
    final.unreadableFolders = static_cast<int64_t>(tree->unreadableCount());
  }

  // Clean up only what is still this scan's own. This happens before the final pair goes out:
  // the page asks for the volume list as soon as that pair arrives, and the volume must already
  // count as scanned then.
  {
    std::lock_guard lock(cancelMu);
    if (running == run) running.reset();
  }
  run->scope->Cancel();
  {
    std::unique_lock lock(scanningDriveMu);
    if (markerSeq_ == run->seq) scanningDrive.clear();
  }

  if (!cancelled && observer) observer->Done(final, folderContentsJson(*tree, tree->root(), path));
  if (cancelled) return Error{kScanCancelled};
  return Ok();
}

void Scanner::CancelScan() {
  std::shared_ptr<Running> run;
  {
    std::lock_guard lock(cancelMu);
    run = std::move(running);
    running.reset();
  }
  if (run) {
    run->scope->Cancel();
    std::lock_guard lock(run->mu);
    run->wake.notify_all();
  }
}

bool Scanner::IsDriveScanned(const std::string& path) const {
  if (path.empty()) return false;
  {
    std::shared_lock lock(cacheMu);
    if (!cache.contains(path)) return false;
  }
  std::shared_lock lock(scanningDriveMu);
  return scanningDrive != path;
}

bool Scanner::IsDrivePartial(const std::string& path) const {
  if (!IsDriveScanned(path)) return false;
  auto tree = cachedTree(path);
  return tree && !tree->complete();
}

bool Scanner::IsDriveScanning(const std::string& path) const {
  if (path.empty()) return false;
  std::shared_lock lock(scanningDriveMu);
  return scanningDrive == path;
}

std::string Scanner::ScanningDrive() const {
  std::shared_lock lock(scanningDriveMu);
  return scanningDrive;
}

void Scanner::InvalidateCache(const std::string& path) {
  if (path.empty()) return;
  std::shared_ptr<Tree> dropped;  // freed outside the lock
  std::unique_lock lock(cacheMu);
  auto it = cache.find(path);
  if (it == cache.end()) return;
  dropped = std::move(it->second);
  cache.erase(it);
}

std::string Scanner::findDriveRoot(const std::string& path) const {
  std::shared_lock lock(cacheMu);
  for (const auto& [key, tree] : cache) {
    if (path == key) return key;
    if (key.ends_with('/')
            ? path.starts_with(key)
            : path.size() > key.size() && path.starts_with(key) && path[key.size()] == '/')
      return key;
  }
  return "";
}

std::shared_ptr<Tree> Scanner::cachedTree(const std::string& key) const {
  std::shared_lock lock(cacheMu);
  auto it = cache.find(key);
  return it == cache.end() ? nullptr : it->second;
}

// Finds the tree and node of a listing query; a miss is the missing-file error.
Result<std::pair<std::shared_ptr<Tree>, NodeId>> Scanner::lookupFolder(
    const std::string& path) const {
  if (path.empty()) return Error{kFileDoesNotExist};
  std::string key = findDriveRoot(path);
  if (key.empty()) return Error{kFileDoesNotExist};
  std::shared_ptr<Tree> tree = cachedTree(key);
  if (!tree) return Error{kFileDoesNotExist};
  NodeId id = path == key ? tree->root() : tree->find(path);
  if (id == kNoNode || !tree->isDir(tree->node(id))) return Error{kFileDoesNotExist};
  return std::pair{std::move(tree), id};
}

Result<FolderContents> Scanner::GetFolderContents(const std::string& path) const {
  auto found = lookupFolder(path);
  if (!found) return Error{found.error()};
  return buildFolderContents(*found->first, found->second, path);
}

Result<std::string> Scanner::GetFolderContentsJson(const std::string& path) const {
  auto found = lookupFolder(path);
  if (!found) return Error{found.error()};
  return folderContentsJson(*found->first, found->second, path);
}

Result<std::string> Scanner::GetFolderListingJson(const std::string& path) const {
  auto found = lookupFolder(path);
  if (!found) return Error{found.error()};
  return folderListingJson(*found->first, found->second, path);
}

}  // namespace orvane
