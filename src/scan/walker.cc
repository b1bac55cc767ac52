#include "scan/walker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>
#include <utility>

#include "platform/dir_reader.h"
#include "platform/memory.h"
#include "platform/thread_priority.h"
#include "scan/descriptor_budget.h"
#include "scan/protection.h"

namespace orvane {
namespace {

// A folder's status is taken without triggering an automount (Linux); elsewhere a status query
// never mounts anything.
#ifdef AT_NO_AUTOMOUNT
constexpr int kNoAutomount = AT_NO_AUTOMOUNT;
#else
constexpr int kNoAutomount = 0;
#endif

// Children are published and their sizes added up the tree once per this many entries, so a
// huge folder fills in visibly without paying an atomic addition per ancestor per file.
constexpr size_t kFlushEvery = 4096;

// A walk thread adds the bytes it found up the tree in batches: after this many folder walks,
// or once the oldest of them waits this long, and always before it waits for work. So the
// folders near the top, which every thread's walks lie below, take one addition per batch
// rather than one per folder, and a listing of a running scan is never more than a moment
// behind.
constexpr size_t kAddEvery = 32;
constexpr auto kAddWithin = std::chrono::milliseconds(2);

int64_t mtimeOf(const struct stat& st) { return static_cast<int64_t>(st.st_mtime); }

// How often a pool that may grow looks at its threads while walks run. A system call still
// running at two looks in a row has taken longer than any answer from the page cache. A cold
// disk's answers take a few hundred microseconds: a half-millisecond tick missed most of those
// waits, and the pool grew late (a cold scan 1.2x the floor at 64 threads; 1.0x at this tick).
constexpr auto kWatchTick = std::chrono::microseconds(200);

}  // namespace

Bytes EntryBytes(const struct stat& st, bool lengthForUnallocated) {
  const uint64_t length = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  if (st.st_blocks > 0) return {static_cast<uint64_t>(st.st_blocks) * 512, length};
  return {lengthForUnallocated ? length : 0, length};
}

bool ReportsNoBlocks(int64_t rootFolderBlocks, uint64_t volumeBlocks) {
  // A real file system gives every folder blocks or at least counts its own; one that answers
  // zero for both knows nothing of allocation.
  return rootFolderBlocks == 0 && volumeBlocks == 0;
}

namespace {

Tree::Totals totalsOf(ScanCounters& c) { return {c.bytes, c.apparent, c.items}; }

// What an entry's status from the reader's batch says, in the form a status query answers.
void statusFromBatch(const DirEntryWithStatus& e, struct stat& st) {
  st = {};
  st.st_mode = e.type == EntryType::kDir ? S_IFDIR : S_IFREG;
  st.st_blocks = static_cast<blkcnt_t>((e.allocated + 511) / 512);
  st.st_size = static_cast<off_t>(e.size);
  st.st_mtime = static_cast<time_t>(e.modTime);
  st.st_nlink = static_cast<nlink_t>(e.linkCount);
  st.st_dev = static_cast<dev_t>(e.device);
  st.st_ino = static_cast<ino_t>(e.inode);
}

}  // namespace

// ---- the pool ----

struct WalkPool::PathRef {
  std::string path;
  int fd = -1;  // the folder's descriptor while subfolder walks still need it
  ~PathRef() {
    if (fd >= 0) {
      close(fd);
      ReleaseDescriptor();
    }
  }
};

// Padded so that what the walks write keeps off the lines they only read.
// NOLINTNEXTLINE(clang-analyzer-optin.performance.Padding)
struct WalkPool::Job {
  std::shared_ptr<Tree> tree;
  std::shared_ptr<CancelScope> cancel;
  const ProtectionPolicy* policy;
  ScanCounters* counters;
  std::vector<uint64_t> excludedDevices;
  int rootFd = -1;  // the caller's descriptor of the root, or -1
  /// The root's file system: a folder on any other is another volume, never entered.
  uint64_t device = 0;
  /// Devices walked as part of the root's volume (see JoinedDevices).
  std::vector<uint64_t> joinedDevices;
  /// The volume reports no blocks at all, so a file's length stands in for its blocks.
  bool lengthForUnallocated = false;
  VisitedSet visited;
  // What the walks write, on lines apart from what every walk only reads above.
  alignas(64) std::vector<Task> tasks;  // guarded by the pool's mutex; a stack (depth first)
  alignas(64) std::atomic<int64_t> outstanding{0};  // queued or running tasks
  std::atomic<bool> done{false};
};

struct SortKey {
  uint64_t key;    // the name's first eight bytes, big-endian
  uint32_t index;  // into the entries
};

struct WalkPool::Worker {
  int index;
  Slot* slot;
  std::vector<char> names;
  std::vector<DirEntry> entries;
  /// Beside `entries` where the reader gives each entry's status with its name.
  std::vector<DirEntryWithStatus> statuses;
  std::vector<SortKey> order;
  std::vector<Task> children;

  // What the thread's walks found and have not yet added up the tree, all of one job (see
  // kAddEvery), with the walks of that job that have ended since it last added: the job is not
  // done before they are added, so they are counted off together.
  std::shared_ptr<Job> held;
  std::vector<Tree::Found> found;
  Tree::UpTable up;
  std::chrono::steady_clock::time_point foundSince;
  int64_t ended = 0;

  // Keeps a walk's bytes for the next batch.
  void keep(NodeId folder, Bytes bytes) {
    if (bytes.disk == 0 && bytes.apparent == 0) return;
    if (found.empty()) foundSince = std::chrono::steady_clock::now();
    found.push_back({folder, bytes});
  }
  bool due() const {
    return found.size() >= kAddEvery ||
           (!found.empty() && std::chrono::steady_clock::now() - foundSince >= kAddWithin);
  }

  // Runs one system call of the walk where the growth watch sees it.
  template <class F>
  auto inCall(F f) {
    const uint32_t c = slot->calls.load(std::memory_order_relaxed);
    slot->calls.store(c + 1, std::memory_order_relaxed);
    auto r = f();
    slot->calls.store(c + 2, std::memory_order_relaxed);
    return r;
  }

  // Reads a folder's entries. Where the reader gives their status with the names, it is kept
  // beside them, and the walk makes no status query of its own for those entries.
  bool read(int fd) {
    if constexpr (!kReaderGivesStatus) return ReadDirEntries(fd, names, entries);
    if (!ReadDirEntriesWithStatus(fd, names, statuses)) return false;
    entries.clear();
    entries.reserve(statuses.size());
    for (const DirEntryWithStatus& e : statuses)
      entries.push_back({e.nameOffset, e.nameLength, e.type});
    return true;
  }

  std::string_view nameOf(uint32_t i) const {
    return std::string_view(names.data() + entries[i].nameOffset, entries[i].nameLength);
  }

  // A huge folder grows these to megabytes; give that back rather than keep it per thread for
  // the rest of the scan.
  void releaseIfLarge() {
    constexpr size_t kKeep = size_t{64} * 1024;
    if (names.capacity() > kKeep) std::vector<char>().swap(names);
    if (entries.capacity() * sizeof(DirEntry) > kKeep) std::vector<DirEntry>().swap(entries);
    if (statuses.capacity() * sizeof(DirEntryWithStatus) > kKeep)
      std::vector<DirEntryWithStatus>().swap(statuses);
    if (order.capacity() * sizeof(SortKey) > kKeep) std::vector<SortKey>().swap(order);
    if (children.capacity() * sizeof(Task) > kKeep) std::vector<Task>().swap(children);
  }
  // An idle thread keeps nothing: a few hundred kilobytes a thread, the walk's buffers would
  // otherwise stay in the heap for as long as the program runs.
  void releaseAll() {
    std::vector<char>().swap(names);
    std::vector<DirEntry>().swap(entries);
    std::vector<DirEntryWithStatus>().swap(statuses);
    std::vector<SortKey>().swap(order);
    std::vector<Task>().swap(children);
    std::vector<Tree::Found>().swap(found);
    up = {};
  }
};

int DefaultWalkThreads() {
  // The machine's processors, not the process's share of them: on a machine whose other work
  // holds the cores, more threads keep the walk's share of them (measured under taskset on a
  // loaded machine: 2 threads took 1.4x as long as 15).
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(static_cast<int>(cores ? cores : 2), 2, kMaxWalkThreads);
}

std::shared_ptr<WalkPool> WalkPool::Shared() {
  static const auto pool = std::make_shared<WalkPool>(DefaultWalkThreads(), kMaxWalkThreads);
  return pool;
}

WalkPool::WalkPool(int threads, int maxThreads)
    : maxThreads_(std::clamp(std::max(threads, maxThreads), 1, kMaxWalkThreads)),
      cores_(UsableCores()),
      slots_(new Slot[static_cast<size_t>(maxThreads_)]),
      lastCalls_(static_cast<size_t>(maxThreads_), 0) {
  RaiseDescriptorLimit();
  KeepFreeMemoryShort();
  threads = std::clamp(threads, 1, maxThreads_);
  {
    std::lock_guard lock(mu_);
    workers_.reserve(static_cast<size_t>(maxThreads_));
    for (int i = 0; i < threads; ++i) start();
  }
  if (maxThreads_ > threads) watch_ = std::thread([this] { watch(); });
}

WalkPool::~WalkPool() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  watchCv_.notify_all();
  if (watch_.joinable()) watch_.join();
  for (auto& t : workers_) t.join();
}

void WalkPool::start() {
  const int index = started_.load(std::memory_order_relaxed);
  workers_.emplace_back([this, index] { run(index); });
  started_.store(index + 1, std::memory_order_release);
}

void WalkPool::watch() {
  std::unique_lock lock(mu_);
  while (!stop_ && threads() < maxThreads_) {
    if (jobs_.empty()) {
      watchCv_.wait(lock);
      continue;
    }
    lock.unlock();
    std::this_thread::sleep_for(kWatchTick);
    grow();
    lock.lock();
  }
}

// A cold disk answers best with many requests in flight, a warm cache with one thread per core:
// so the pool adds a thread for each thread the kernel shows asleep on I/O in a system call that
// has lasted a whole tick, until as many as the cores are left running, while tasks wait.
void WalkPool::grow() {
  const int n = threads();
  int stalled = 0;
  for (int i = 0; i < n; ++i) {
    const uint32_t c = slots_[i].calls.load(std::memory_order_relaxed);
    if ((c & 1) && c == lastCalls_[i]) {
      const DiskWaitProbe* probe = slots_[i].probe.load(std::memory_order_acquire);
      if (probe && probe->WaitsForDisk()) ++stalled;
    }
    lastCalls_[i] = c;
  }
  if (stalled == 0) return;
  std::lock_guard lock(mu_);
  size_t waiting = 0;
  for (const auto& j : jobs_) waiting += j->tasks.size();
  for (int want = cores_ - (n - stalled); want > 0 && waiting > 0 && threads() < maxThreads_;
       --want, --waiting)
    start();
}

void WalkPool::Walk(const std::shared_ptr<Tree>& tree, const std::shared_ptr<CancelScope>& cancel,
                    const ProtectionPolicy* policy, std::vector<uint64_t> excluded,
                    ScanCounters& counters, std::vector<uint64_t> joined, int rootFd) {
  auto job = std::make_shared<Job>();
  job->rootFd = rootFd;
  job->tree = tree;
  job->cancel = cancel;
  job->policy = policy;
  job->counters = &counters;
  job->excludedDevices = std::move(excluded);
  job->joinedDevices = std::move(joined);
  job->outstanding.store(1);
  {
    std::lock_guard lock(mu_);
    job->tasks.push_back(Task{tree->root(), nullptr, nullptr});
    jobs_.push_back(job);
  }
  cv_.notify_one();
  watchCv_.notify_one();
  while (!job->done.load(std::memory_order_acquire)) job->done.wait(false);
}

void WalkPool::finish(Job& job, int64_t tasks) {
  if (job.outstanding.fetch_sub(tasks, std::memory_order_acq_rel) == tasks) {
    bool idle;
    {
      std::lock_guard lock(mu_);
      std::erase_if(jobs_, [&](const std::shared_ptr<Job>& j) { return j.get() == &job; });
      idle = jobs_.empty();
    }
    if (idle) cv_.notify_all();  // the waiting threads give back their buffers
    job.done.store(true, std::memory_order_release);
    job.done.notify_all();
  }
}

void WalkPool::run(int index) {
  // A scan must never make the window stutter: on a busy machine the walk waits its turn.
  RunThisThreadInBackground();
  const DiskWaitProbe probe;
  slots_[index].probe.store(&probe, std::memory_order_release);
  Worker w{index, &slots_[index]};
  std::unique_lock lock(mu_);
  for (;;) {
    Job* job = nullptr;
    std::shared_ptr<Job> dropping;
    Task task{kNoNode, nullptr, nullptr};
    size_t dropped = 0;
    for (auto it = jobs_.rbegin(); it != jobs_.rend(); ++it) {
      Job& j = **it;
      if (j.tasks.empty()) continue;
      if (j.cancel->Cancelled()) {
        // A cancelled scan's queue is thrown away whole: its walks end at once.
        dropping = *it;
        dropped = j.tasks.size();
        j.tasks.clear();
        j.tasks.shrink_to_fit();
        break;
      }
      if (takeTask(j, task)) {
        job = &j;
        if (w.held.get() != job) {
          // The batch of another job is added before this one's begins.
          std::shared_ptr<Job> next = *it;
          if (w.held) {
            lock.unlock();
            addFound(w);
            lock.lock();
          }
          w.held = std::move(next);
        }
        break;
      }
    }
    if (!job && !dropping) {
      if (w.held) {
        // Nothing to take: what this thread found goes up the tree before it waits.
        lock.unlock();
        addFound(w);
        lock.lock();
        continue;
      }
      if (stop_) return;
      // Idle: the buffers go back to the heap, for the trim after the walk to return.
      if (jobs_.empty()) w.releaseAll();
      cv_.wait(lock);
      continue;
    }
    lock.unlock();
    if (dropping) {
      finish(*dropping, static_cast<int64_t>(dropped));
      dropping.reset();
    } else {
      std::shared_ptr<Siblings> siblings = task.siblings;
      walkFolder(*job, std::move(task), w);
      // A folder whose walks were all taken has room again: a waiting thread may go on.
      if (siblings && siblings->running.fetch_sub(1) == kMaxChildWalks) {
        { std::lock_guard room(mu_); }  // a thread between its look and its wait gets the call
        cv_.notify_one();
      }
      ++w.ended;
      if (w.due()) addFound(w);
    }
    lock.lock();
  }
}

// Adds the thread's batch up the tree and counts off the walks that ended before it.
void WalkPool::addFound(Worker& w) {
  Job& job = *w.held;
  job.tree->addUp(w.index, w.found, w.up, totalsOf(*job.counters));
  w.found.clear();
  if (w.ended) finish(job, std::exchange(w.ended, 0));
  w.held.reset();
}

bool WalkPool::takeTask(Job& job, Task& task) {
  // Depth first: the newest task, unless its folder already has its share of walks running;
  // then the next one down the stack. A few looks are enough, since the walks running push
  // their own subfolders on top; when all are full, the thread waits for a walk to end.
  constexpr size_t kLooks = 64;
  auto& tasks = job.tasks;
  const size_t n = tasks.size();
  for (size_t k = 0; k < n && k < kLooks; ++k) {
    const size_t i = n - 1 - k;
    Siblings* s = tasks[i].siblings.get();
    if (s && s->running.load(std::memory_order_relaxed) >= kMaxChildWalks) continue;
    if (s) s->running.fetch_add(1, std::memory_order_relaxed);
    task = std::move(tasks[i]);
    tasks.erase(tasks.begin() + static_cast<ptrdiff_t>(i));
    return true;
  }
  return false;
}

// One folder's walk: open it, read and sort its entries, link them into the tree, queue its
// subfolders. Each step ends the walk early when the folder cannot go on (excluded, already
// visited, unreadable, cancelled).
void WalkPool::walkFolder(Job& job, Task task, Worker& w) {
  if (job.cancel->Cancelled()) return;
  auto me = std::make_shared<PathRef>();
  Bytes own;
  const NodeId self = task.node;
  const int fd = openFolder(job, task, w, me->path, own);
  // A folder's own blocks count even when its entries cannot be read, as du counts them.
  auto countOwn = [&] { w.keep(self, own); };
  if (fd < 0) {
    countOwn();
    return;
  }
  if (!readSorted(job, self, fd, w)) {
    close(fd);
    countOwn();
    w.releaseIfLarge();
    return;
  }
  linkEntries(job, self, fd, *me, w, own);
  queueSubfolders(job, fd, me, w);
}

// The folder's status comes first and without triggering a mount: opening an automount point
// mounts it (and an unreachable network share then holds this thread), so an excluded or already
// visited folder is never opened. Then it is opened once, relative to its parent's descriptor
// when the parent still holds one; every later query is relative to this folder's descriptor.
// A folder on another file system than the root's is a mount point: marked, never opened.
// Answers the descriptor, or -1 when the folder is not to be read; sets `path` to its full path
// and `own` to the folder's own blocks and length when they count.
int WalkPool::openFolder(Job& job, Task& task, Worker& w, std::string& path, Bytes& own) {
  Tree& tree = *job.tree;
  const NodeId self = task.node;
  Node& folder = tree.node(self);
  // A folder moved to the Trash while its walk waited in the queue is not read at all.
  if (tree.removedItems() != 0) {
    for (NodeId up = self; up != kNoNode; up = tree.node(up).parent)
      if (tree.node(up).removed()) return -1;
  }
  std::string nameZ;
  int base = AT_FDCWD;
  int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  if (!task.parent) {
    path = tree.rootPath();
  } else {
    std::string_view name = tree.name(folder);
    path = tree.childPath(folder.parent, task.parent->path, name);
    nameZ.assign(name);
    base = task.parent->fd >= 0 ? task.parent->fd : AT_FDCWD;
    flags |= O_NOFOLLOW;
  }
  const char* target = base == AT_FDCWD ? path.c_str() : nameZ.c_str();
  struct stat st;
  const bool isRoot = !task.parent;
  const bool given = isRoot && job.rootFd >= 0;
  bool known = false;
  if (w.inCall([&] {
        return given ? fstat(job.rootFd, &st)
                     : fstatat(base, target, &st, AT_SYMLINK_NOFOLLOW | kNoAutomount);
      }) == 0) {
    known = true;
    tree.setModTime(self, mtimeOf(st));
    const auto dev = static_cast<uint64_t>(st.st_dev);
    if (isRoot) {
      job.device = dev;
      tree.setDevice(dev);
    } else if (dev != job.device && std::find(job.joinedDevices.begin(), job.joinedDevices.end(),
                                              dev) == job.joinedDevices.end()) {
      tree.markOtherVolume(self);
      return -1;
    }
    if (std::find(job.excludedDevices.begin(), job.excludedDevices.end(), dev) !=
            job.excludedDevices.end() ||
        !job.visited.Insert(dev, static_cast<uint64_t>(st.st_ino)))
      return -1;
  } else {
    tree.setModTime(self, kZeroTime);
  }
  const int fd = w.inCall(
      [&] { return given ? fcntl(job.rootFd, F_DUPFD_CLOEXEC, 0) : openat(base, target, flags); });
  const int openError = errno;
  task.parent.reset();  // lets the parent's descriptor go once its last child has opened
  if (known && isRoot && fd >= 0) {
    struct statvfs vs;
    job.lengthForUnallocated =
        fstatvfs(fd, &vs) == 0 && ReportsNoBlocks(st.st_blocks, static_cast<uint64_t>(vs.f_blocks));
  }
  if (known) own = EntryBytes(st, job.lengthForUnallocated);
  if (fd < 0) {
    // A folder that went away meanwhile is simply empty; one that is there but cannot be
    // opened (permission denied, out of descriptors) is marked, so it never passes for empty.
    if (openError != ENOENT && openError != ENOTDIR) tree.markUnreadable(self, openError);
    if (openError == ENOENT) own = {};
    return -1;
  }
  return fd;
}

// Reads the folder's entries into the worker and puts them in the order they are linked:
// ascending byte order of name, symbolic links left out (they never become nodes). Sorting
// compares the first eight bytes as one big-endian number (names hold no NUL, so the zero
// padding of short names orders them first, as byte order wants) and the rest only on a tie.
// False when the folder cannot be read (marked unreadable) or the scan was cancelled.
bool WalkPool::readSorted(Job& job, NodeId self, int fd, Worker& w) {
  const CancelScope& cancel = *job.cancel;
  if (!w.inCall([&] { return w.read(fd); }) || cancel.Cancelled()) {
    const int error = errno;
    if (!cancel.Cancelled()) job.tree->markUnreadable(self, error);
    return false;
  }
  job.counters->current.store(self, std::memory_order_release);

  w.order.clear();
  for (uint32_t i = 0; i < w.entries.size(); ++i) {
    if (w.entries[i].type == EntryType::kSymlink) continue;
    std::string_view n = w.nameOf(i);
    uint64_t key = 0;
    for (size_t b = 0; b < 8; ++b)
      key = (key << 8) | (b < n.size() ? static_cast<unsigned char>(n[b]) : 0u);
    w.order.push_back({key, i});
  }
  std::sort(w.order.begin(), w.order.end(), [&](const SortKey& a, const SortKey& b) {
    if (a.key != b.key) return a.key < b.key;
    std::string_view x = w.nameOf(a.index), y = w.nameOf(b.index);
    return x.size() > 8 && y.size() > 8 ? x.substr(8) < y.substr(8) : x.size() < y.size();
  });
  return true;
}

// Links a node for every sorted entry into one block of children, taking each non-folder's
// status relative to the folder's descriptor (and the type the reader did not report). Files'
// sizes are added up the tree in batches; subfolders to walk are collected in `w.children`.
//
// A file with several hard links is counted through the tree's link table rather than the
// batch, so each folder above counts it once however many of its links it holds.
void WalkPool::linkEntries(Job& job, NodeId self, int fd, const PathRef& me, Worker& w, Bytes own) {
  const CancelScope& cancel = *job.cancel;
  Tree& tree = *job.tree;
  Node& folder = tree.node(self);
  const NodeId block = tree.allocateBlock(w.index, static_cast<uint32_t>(w.order.size()));
  tree.setFirstChild(folder, block);
  const Tree::Totals totals = totalsOf(*job.counters);
  const ExclusionRules* rules = tree.excluded().rules();

  uint32_t linked = 0;
  Bytes pendingBytes = own;
  int64_t pendingItems = 0;
  // Children are published with their count, and their bytes go up the tree with the thread's
  // next batch (see kAddEvery), so a removal of this folder (or one above it) takes off exactly
  // what was published and added before it. A folder removed meanwhile counts nothing more.
  auto flush = [&] {
    tree.publish(w.index, self, linked, pendingItems, totals);
    w.keep(self, pendingBytes);
    pendingBytes = {};
    pendingItems = 0;
  };

  w.children.clear();
  struct stat st;
  for (size_t k = 0; k < w.order.size(); ++k) {
    if (cancel.Cancelled()) break;
    if (k && k % kFlushEvery == 0) {
      flush();
      if (w.due()) {
        job.tree->addUp(w.index, w.found, w.up, totals);
        w.found.clear();
      }
    }
    const uint32_t index = w.order[k].index;
    const DirEntry& e = w.entries[index];
    std::string_view name = w.nameOf(index);
    EntryType type = e.type;
    if (type != EntryType::kDir) {
      if (kReaderGivesStatus && w.statuses[index].complete) {
        statusFromBatch(w.statuses[index], st);
      } else if (w.inCall([&] {
                   return fstatat(fd, name.data(), &st, AT_SYMLINK_NOFOLLOW);  // NUL-terminated
                 }) != 0) {
        continue;
      }
      if (type == EntryType::kUnknown) {
        type = S_ISDIR(st.st_mode)   ? EntryType::kDir
               : S_ISLNK(st.st_mode) ? EntryType::kSymlink
                                     : EntryType::kOther;
        if (type == EntryType::kSymlink) continue;
      }
    }
    const NodeId id = block + linked;
    Node& child = *new (&tree.node(id)) Node;
    child.parent = self;
    if (rules && StoreIfExcluded(tree, w.index, self, me.path, id, name, type == EntryType::kDir)) {
      ++linked;  // listed, never opened, no bytes
      ++pendingItems;
      continue;
    }
    if (type == EntryType::kDir) {
      bool restricted = job.policy && job.policy->IsProtected(tree.childPath(self, me.path, name));
      child.name =
          tree.storeName(w.index, name, restricted ? Tree::kDir | Tree::kRestricted : Tree::kDir);
      if (!restricted) {
        tree.setModTime(id, kNotWalkedTime);
        w.children.push_back(Task{id, nullptr, nullptr});
      }
    } else {
      const Bytes size = EntryBytes(st, job.lengthForUnallocated);
      const bool linkedFile = st.st_nlink > 1;
      child.name = tree.storeName(w.index, name, linkedFile ? Tree::kLinked : 0);
      child.liveSize.store(size.disk, std::memory_order_relaxed);
      child.liveApparent.store(size.apparent, std::memory_order_relaxed);
      tree.setModTime(id, mtimeOf(st));
      if (linkedFile) {
        tree.addHardLink(w.index, id,
                         {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                          static_cast<uint32_t>(st.st_nlink)},
                         size, totals);
      } else {
        pendingBytes += size;
      }
    }
    ++linked;
    ++pendingItems;
  }
  flush();
}

// Keeps the folder's descriptor for its subfolders while the budget allows (see
// descriptor_budget.h), closes it otherwise, and puts the subfolders on the job's stack.
void WalkPool::queueSubfolders(Job& job, int fd, const std::shared_ptr<PathRef>& me, Worker& w) {
  if (!w.children.empty() && HoldDescriptor(me->path.size())) {
    me->fd = fd;  // closed when the last subfolder walk has opened its own
  } else {
    close(fd);
  }
  if (w.children.empty() || job.cancel->Cancelled()) {
    w.children.clear();
    w.releaseIfLarge();
    return;
  }
  auto siblings = std::make_shared<Siblings>();
  for (auto& t : w.children) {
    t.parent = me;
    t.siblings = siblings;
  }
  job.outstanding.fetch_add(static_cast<int64_t>(w.children.size()), std::memory_order_relaxed);
  {
    std::lock_guard lock(mu_);
    // Reversed, so the stack hands out the first subfolder first.
    job.tasks.insert(job.tasks.end(), std::make_move_iterator(w.children.rbegin()),
                     std::make_move_iterator(w.children.rend()));
  }
  if (w.children.size() > 1) {
    cv_.notify_all();
  } else {
    cv_.notify_one();
  }
  w.children.clear();
  w.releaseIfLarge();
}

}  // namespace orvane
