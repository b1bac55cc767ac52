#include "scan/scanner.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <thread>

#include "base/json_text.h"
#include "base/path.h"
#include "platform/memory.h"
#include "scan/listing.h"
#include "scan/protection.h"
#include "scan/tree_graft.h"
#include "scan/walker.h"

namespace orvane {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kTick = std::chrono::milliseconds(200);

int64_t millisSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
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
  // Set under cacheMu by a scan that put its tree in the cache: the path, that tree, and the
  // finished tree it took the place of, which a cancellation puts back.
  std::string path;
  std::shared_ptr<Tree> tree;
  std::shared_ptr<Tree> earlier;
  std::optional<FileIdentity> earlierSeen;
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
  // The root is opened once: the walk reads it through this descriptor, and its device and
  // inode are what later actions on the disk check the root by. A root that cannot be opened
  // is walked as before, by its path (and found unreadable).
  auto rootFd = OpenRootFolder(path);
  std::optional<FileIdentity> identity;
  if (rootFd) {
    if (auto id = IdentityOf(rootFd->get())) identity = *id;
  }
  auto run = beginRun(ctx, path, false);

  auto tree = std::make_shared<Tree>(path, pool_->maxThreads());
  tree->excluded().setRules(ctx.exclusions, path);
  if (cacheStoreHook_) cacheStoreHook_(path);
  {
    // Ordered by scan number, as the cancel handle and the marker are: a scan that began
    // earlier but gets here later must not hide the newer scan's tree behind its own.
    std::unique_lock lock(cacheMu);
    uint64_t& newest = cacheSeq_[path];
    if (newest < run->seq) {
      newest = run->seq;
      std::shared_ptr<Tree>& slot = cache[path];
      // A finished tree of this path waits beside the scan until it ends: a rescan that is
      // cancelled gives it back rather than leave a partial tree in its place.
      if (slot && slot->complete()) {
        run->earlier = slot;
        if (auto seen = rootSeen_.find(path);
            seen != rootSeen_.end() && seen->second.tree.lock() == slot)
          run->earlierSeen = seen->second.identity;
      }
      slot = tree;
      run->path = path;
      run->tree = tree;
      if (identity) {
        rootSeen_[path] = RootSeen{tree, *identity};
      } else {
        rootSeen_.erase(path);
      }
    }
  }
  // Cancelled before its tree was in place: nothing of the earlier tree was taken.
  if (run->scope->Cancelled()) cancelRun(*run);

  ScanCounters counters;
  const auto start = Clock::now();
  walkWithProgress(ctx, *run, tree, counters, start, rootFd ? rootFd->get() : -1);

  const bool cancelled = run->scope->Cancelled();
  if (cancelled) {
    cancelRun(*run);
  } else {
    tree->markComplete();
  }
  // Clean up only what is still this scan's own. This happens before the final pair goes out:
  // the page asks for the volume list as soon as that pair arrives, and the volume must already
  // count as scanned then.
  endRun(run);
  if (cancelled) return Error{kScanCancelled};
  emitFinal(ctx, *tree, tree->root(), path, counters, start);
  return Ok();
}

std::shared_ptr<Scanner::Running> Scanner::beginRun(const ScanContext& ctx, const std::string& path,
                                                    bool onlyIfIdle) {
  auto run = std::make_shared<Running>();
  run->seq = nextSeq_.fetch_add(1) + 1;
  run->scope = ctx.life->Derive();

  // Store this scan's cancel handle, cancelling the one it replaces. A scan that began earlier
  // but got here later is the one that is superseded.
  std::shared_ptr<Running> previous;
  {
    std::lock_guard lock(cancelMu);
    if (onlyIfIdle && running) return nullptr;
    if (running && running->seq > run->seq) {
      previous = run;
    } else {
      previous = std::exchange(running, run);
    }
  }
  if (previous) cancelRun(*previous);
  {
    std::unique_lock lock(scanningDriveMu);
    if (markerSeq_ < run->seq) {
      scanningDrive = path;
      markerSeq_ = run->seq;
    }
  }
  return run;
}

void Scanner::cancelRun(Running& run) {
  run.scope->Cancel();
  {
    std::lock_guard lock(run.mu);
    run.wake.notify_all();
  }
  std::shared_ptr<Tree> partial;  // freed outside the lock
  std::unique_lock lock(cacheMu);
  if (!run.earlier) return;
  auto it = cache.find(run.path);
  if (it == cache.end() || it->second != run.tree) return;  // invalidated or replaced since
  partial = std::exchange(it->second, run.earlier);
  if (run.earlierSeen) {
    rootSeen_[run.path] = RootSeen{run.earlier, *run.earlierSeen};
  } else {
    rootSeen_.erase(run.path);
  }
}

std::optional<FileIdentity> Scanner::rootIdentity(const std::string& key, const Tree* tree) const {
  std::shared_lock lock(cacheMu);
  auto it = rootSeen_.find(key);
  if (it == rootSeen_.end() || it->second.tree.lock().get() != tree) return std::nullopt;
  return it->second.identity;
}

Result<FileDescriptor> Scanner::OpenScannedFolder(const std::string& root,
                                                  const std::string& folder,
                                                  bool sameDevice) const {
  auto tree = cachedTree(root);
  if (!tree) return Error{kFileDoesNotExist};
  auto fd = OpenRootFolder(root);
  if (!fd) return Error{fd.error()};
  if (auto seen = rootIdentity(root, tree.get())) {
    auto id = IdentityOf(fd->get());
    if (!id || *id != *seen) return Error{root + " is no longer the folder that was scanned"};
  }
  return OpenFolderBeneath(fd->get(), RelativeTo(folder, root), sameDevice);
}

void Scanner::endRun(const std::shared_ptr<Running>& run) {
  {
    std::lock_guard lock(cancelMu);
    if (running == run) running.reset();
  }
  run->scope->Cancel();
  std::unique_lock lock(scanningDriveMu);
  if (markerSeq_ == run->seq) scanningDrive.clear();
}

void Scanner::walkWithProgress(const ScanContext& ctx, Running& run,
                               const std::shared_ptr<Tree>& tree, ScanCounters& counters,
                               std::chrono::steady_clock::time_point start, int rootFd) {
  const std::string& path = tree->rootPath();
  ScanObserver* observer = ctx.observer.get();
  std::thread reporter([&] {
    auto next = start + kTick;
    ListingThrottle listing;
    std::unique_lock lock(run.mu);
    for (;;) {
      if (run.wake.wait_until(lock, next,
                              [&] { return run.stopReporter || run.scope->Cancelled(); }))
        return;
      if (run.scope->Cancelled()) return;
      lock.unlock();
      ScanProgress p;
      p.drivePath = path;
      // Entries moved to the Trash during the scan leave its totals. The removed figures are
      // read first: what they hold was counted before, so the difference never goes below 0.
      const uint64_t removedBytes = tree->removedBytes();
      const uint64_t removedApparent = tree->removedApparent();
      const int64_t removedItems = tree->removedItems();
      p.itemsScanned = counters.items.load(std::memory_order_relaxed) - removedItems;
      p.totalSize = counters.bytes.load(std::memory_order_relaxed) - removedBytes;
      p.totalApparentSize = counters.apparent.load(std::memory_order_relaxed) - removedApparent;
      p.currentPath = tree->pathOf(counters.current.load(std::memory_order_acquire));
      p.isComplete = false;
      p.elapsedMs = millisSince(start);
      p.unreadableFolders = static_cast<int64_t>(tree->unreadableCount());
      std::string contents;
      const uint32_t entries = tree->childCount(tree->node(tree->root()));
      if (listing.Due(entries, Clock::now()))
        contents = FolderContentsJson(*tree, tree->root(), path);
      if (observer && !run.scope->Cancelled()) {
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

  pool_->Walk(tree, run.scope, policy_.get(), excluded_ ? excluded_() : std::vector<uint64_t>(),
              counters, joined_ ? joined_(path) : std::vector<uint64_t>(), rootFd);

  // The reporter stops before the final pair, so no periodic snapshot can follow it.
  {
    std::lock_guard lock(run.mu);
    run.stopReporter = true;
  }
  run.wake.notify_all();
  reporter.join();
  ReturnFreeMemory();  // the walk's buffers, freed into its threads' heaps
}

void Scanner::emitFinal(const ScanContext& ctx, const Tree& tree, NodeId folder,
                        const std::string& path, const ScanCounters& counters,
                        std::chrono::steady_clock::time_point start) {
  ScanProgress final;
  final.drivePath = path;
  final.itemsScanned = counters.items.load() - tree.removedItems();
  const Bytes total = tree.node(folder).sizes();
  final.totalSize = total.disk;
  final.totalApparentSize = total.apparent;
  final.isComplete = true;
  final.elapsedMs = millisSince(start);
  final.unreadableFolders = static_cast<int64_t>(tree.unreadableCount());
  if (ctx.observer) ctx.observer->Done(final, FolderContentsJson(tree, folder, path));
}

bool Scanner::RemoveEntry(const std::string& path) {
  if (path.empty()) return false;
  std::lock_guard mutate(mutateMu_);
  // Every cached tree that covers the path: a volume and a folder inside it scanned by itself
  // both lose the entry.
  std::vector<std::pair<std::string, std::shared_ptr<Tree>>> covering;
  std::shared_ptr<Running> run;
  {
    std::lock_guard lock(cancelMu);
    run = running;
  }
  {
    std::shared_lock lock(cacheMu);
    auto covers = [&](const std::string& key) { return IsWithin(path, key); };
    for (const auto& [key, tree] : cache) {
      if (covers(key)) covering.emplace_back(key, tree);
    }
    // The finished tree a running rescan would give back if cancelled loses the entry too.
    if (run && run->earlier && path != run->path && covers(run->path))
      covering.emplace_back(run->path, run->earlier);
  }
  bool found = false;
  for (const auto& [key, tree] : covering) {
    if (path == key) {
      // The scanned folder itself went to the Trash: nothing of its tree is left.
      InvalidateCache(key);
      found = true;
      continue;
    }
    const NodeId id = tree->find(path);
    if (id == kNoNode) continue;
    tree->remove(id);
    found = true;
  }
  return found;
}

Result<void> Scanner::RescanFolder(const ScanContext& ctx, const std::string& requested) {
  if (requested.empty()) return Error{kFileDoesNotExist};
  const std::string path = CleanPath(requested);
  const std::string key = findDriveRoot(path);
  std::shared_ptr<Tree> old = key.empty() ? nullptr : cachedTree(key);
  const NodeId at = !old ? kNoNode : path == key ? old->root() : old->find(path);
  if (at == kNoNode || !old->isDir(old->node(at))) return Error{kFileDoesNotExist};
  if (old->isRestricted(old->node(at))) return Error{"cannot rescan " + path + ": it is protected"};
  // Reached from the scanned root one name at a time and walked through that descriptor: a
  // folder on the way replaced by a symbolic link is not followed elsewhere, and a folder
  // deeper than any path the system resolves whole is read again like any other.
  auto folder = OpenScannedFolder(key, path, false);
  if (!folder) return Error{"cannot rescan " + path + ": " + folder.error()};

  auto run = beginRun(ctx, path, true);
  if (!run) {
    std::string scanning = ScanningDrive();
    return Error{"cannot rescan " + path + " while a scan of " +
                 (scanning.empty() ? std::string("another folder") : scanning) + " is running"};
  }
  auto fresh = std::make_shared<Tree>(path, pool_->maxThreads());
  // The folder is read again under the rules its tree was scanned with.
  fresh->excluded().setRules(old->excluded().sharedRules(), old->excluded().base());
  ScanCounters counters;
  const auto start = Clock::now();
  walkWithProgress(ctx, *run, fresh, counters, start, folder->get());
  const bool cancelled = run->scope->Cancelled();
  if (!cancelled) fresh->markComplete();

  std::shared_ptr<Tree> grafted;
  if (!cancelled) {
    std::lock_guard mutate(mutateMu_);  // no removal between the copy and the swap
    std::shared_ptr<Tree> replaced;     // freed outside the lock
    if (cachedTree(key) == old) {
      const bool whole = at == old->root();
      grafted = whole ? fresh : GraftSubtree(*old, at, *fresh);
      std::unique_lock lock(cacheMu);
      auto it = cache.find(key);
      if (it != cache.end() && it->second == old) {
        replaced = std::exchange(it->second, grafted);
        // An imported tree stays imported when only one of its folders was read again.
        auto imp = imported.find(key);
        if (!whole && imp != imported.end() && imp->second.tree.lock() == old)
          imp->second.tree = grafted;
        // The root is the same folder: it was read again through the descriptor checked
        // against what the scan saw, or only one folder below it was.
        if (auto seen = rootSeen_.find(key);
            seen != rootSeen_.end() && seen->second.tree.lock() == old)
          seen->second.tree = grafted;
      } else {
        grafted.reset();
      }
    }
  }
  endRun(run);
  if (cancelled) return Error{kScanCancelled};
  if (!grafted)
    return Error{"the scan of " + key + " was replaced while " + path + " was read again"};
  const NodeId now = path == key ? grafted->root() : grafted->find(path);
  emitFinal(ctx, now == kNoNode ? *fresh : *grafted, now == kNoNode ? fresh->root() : now, path,
            counters, start);
  return Ok();
}

void Scanner::CancelScan() {
  std::shared_ptr<Running> run;
  {
    std::lock_guard lock(cancelMu);
    run = std::move(running);
    running.reset();
  }
  if (run) cancelRun(*run);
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
  // The deepest root that covers the path: a volume scanned by itself answers for its own
  // entries rather than a scan of "/" around it (whose way there crosses a mount point).
  std::shared_lock lock(cacheMu);
  const std::string* best = nullptr;
  for (const auto& [key, tree] : cache) {
    if (path == key) return key;
    if (IsWithin(path, key) && (!best || key.size() > best->size())) best = &key;
  }
  return best ? *best : "";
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
  return BuildFolderContents(*found->first, found->second, path);
}

Result<std::string> Scanner::GetFolderContentsJson(const std::string& path) const {
  auto found = lookupFolder(path);
  if (!found) return Error{found.error()};
  return FolderContentsJson(*found->first, found->second, path);
}

Result<std::string> Scanner::GetFolderListingJson(const std::string& path) const {
  auto found = lookupFolder(path);
  if (!found) return Error{found.error()};
  return FolderListingJson(*found->first, found->second, path);
}

}  // namespace orvane
