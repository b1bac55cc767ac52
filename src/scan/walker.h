// The directory walker: folder walks as tasks on a pool of threads that grows while the disk waits.
//
// Each folder is one task: open it once, read its entries from that descriptor, link a node for
// every entry, stat each non-folder entry relative to the descriptor, add the folder's file
// sizes once to it and every folder above it, and queue its subfolders as new tasks. No thread
// ever waits for a child walk: a scan counts its outstanding tasks and ends when the count
// reaches zero. A thread takes the newest task whose folder has fewer than kMaxChildWalks
// subfolder walks running, so the pool can have as many threads as the machine has cores while
// no folder ever has more than that many child walks open at once.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/cancel_scope.h"
#include "platform/thread_wait.h"
#include "scan/tree.h"
#include "scan/visited_set.h"

namespace orvane {

class ProtectionPolicy;

/// The most subfolders of any one folder that are walked at the same time, so a folder of
/// thousands of subfolders never holds thousands of open descriptors, whatever the pool's size.
inline constexpr int kMaxChildWalks = 8;
/// The most threads a pool runs.
inline constexpr int kMaxWalkThreads = 64;
/// The process pool's size to begin with: one thread per processor of the machine (two at
/// least). It grows up to kMaxWalkThreads while threads wait for the disk.
int DefaultWalkThreads();

/// An entry's two figures from its status: allocated blocks x 512 beside its length. A file
/// with no blocks counts nothing on disk (an empty sparse file takes no space), unless the
/// volume reports no blocks at all, where its length is all there is to go by.
Bytes EntryBytes(const struct stat& st, bool lengthForUnallocated);
/// Whether a volume reports no blocks at all, from its root folder's blocks and its own count
/// of blocks (statvfs).
bool ReportsNoBlocks(int64_t rootFolderBlocks, uint64_t volumeBlocks);

/// The figures of one scan that progress reports read while the walk runs.
struct ScanCounters {
  std::atomic<int64_t> items{0};
  std::atomic<uint64_t> bytes{0};
  std::atomic<uint64_t> apparent{0};
  /// The folder whose entries some walk read most recently.
  std::atomic<NodeId> current{0};
};

class WalkPool {
 public:
  /// The process's pool: DefaultWalkThreads(), growing up to kMaxWalkThreads.
  static std::shared_ptr<WalkPool> Shared();
  /// A pool of `threads` walk threads that adds threads, up to `maxThreads`, while some of its
  /// threads wait for the disk (see grow); a `maxThreads` of no more than `threads` keeps it at
  /// `threads`.
  explicit WalkPool(int threads, int maxThreads = 0);
  ~WalkPool();
  WalkPool(const WalkPool&) = delete;
  WalkPool& operator=(const WalkPool&) = delete;

  /// The threads running now (it only grows).
  int threads() const { return started_.load(std::memory_order_acquire); }
  /// The threads it may ever run: a tree it fills needs an allocator for each.
  int maxThreads() const { return maxThreads_; }

  /// Walks the whole tree from its root and returns when every folder walk has ended, normally
  /// or by cancellation of `cancel`. Folders on the `excluded` devices (pseudo file systems,
  /// automount points) are listed but never opened. Runs on the caller's thread only to wait.
  /// Folders on another device than the root's are other volumes, listed and never entered,
  /// unless their device is one of `joined`. With `rootFd` (an open folder, still the
  /// caller's), the root is read through it rather than opened by its path: the folder the
  /// caller reached, however long its path.
  void Walk(const std::shared_ptr<Tree>& tree, const std::shared_ptr<CancelScope>& cancel,
            const ProtectionPolicy* policy, std::vector<uint64_t> excluded, ScanCounters& counters,
            std::vector<uint64_t> joined = {}, int rootFd = -1);

 private:
  struct Job;
  struct PathRef;
  /// The subfolders of one folder that are walking now: at most kMaxChildWalks at once.
  struct Siblings {
    std::atomic<int> running{0};
  };
  struct Task {
    NodeId node;
    std::shared_ptr<PathRef> parent;     // null for the root
    std::shared_ptr<Siblings> siblings;  // null for the root
  };
  struct Worker;
  /// What the growth watch reads of one walk thread.
  struct alignas(64) Slot {
    /// Bumped as a system call of the walk begins and as it ends: odd while in one.
    std::atomic<uint32_t> calls{0};
    std::atomic<const DiskWaitProbe*> probe{nullptr};
  };

  void run(int index);
  void start();  // under mu_
  /// While walks run: every tick, grow.
  void watch();
  /// Adds threads while fewer than the cores are left running because others wait for the disk
  /// and tasks wait for a thread.
  void grow();
  /// Takes the job's next task whose folder has room for one more walk, or answers false.
  /// Under mu_.
  bool takeTask(Job& job, Task& task);
  void walkFolder(Job& job, Task task, Worker& w);
  int openFolder(Job& job, Task& task, Worker& w, std::string& path, Bytes& own);
  bool readSorted(Job& job, NodeId self, int fd, Worker& w);
  void linkEntries(Job& job, NodeId self, int fd, const PathRef& me, Worker& w, Bytes own);
  void queueSubfolders(Job& job, int fd, const std::shared_ptr<PathRef>& me, Worker& w);
  void finish(Job& job, int64_t tasks);
  void addFound(Worker& w);

  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::vector<std::shared_ptr<Job>> jobs_;  // newest last; workers serve the newest first
  std::vector<std::thread> workers_;        // guarded by mu_ while the watch runs
  const int maxThreads_;
  const int cores_;
  std::unique_ptr<Slot[]> slots_;  // one per thread the pool may ever run
  std::atomic<int> started_{0};
  std::condition_variable watchCv_;  // a walk began
  std::vector<uint32_t> lastCalls_;  // the watch's own
  std::thread watch_;
};

}  // namespace orvane
