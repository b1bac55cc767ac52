// The directory walker: folder walks as tasks on a fixed pool of threads.
//
// Each folder is one task: open it once, read its entries from that descriptor, link a node for
// every entry, stat each non-folder entry relative to the descriptor, add the folder's file
// sizes once to it and every folder above it, and queue its subfolders as new tasks. No thread
// ever waits for a child walk: a scan counts its outstanding tasks and ends when the count
// reaches zero. With at most kMaxWalkThreads threads, no folder ever has more than that many
// child walks running, which is the bound on open folders per parent.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "scan/tree.h"
#include "base/cancel_scope.h"

namespace orvane {

class ProtectionPolicy;

inline constexpr int kMaxWalkThreads = 8;

/// The figures of one scan that progress reports read while the walk runs.
struct ScanCounters {
  std::atomic<int64_t> items{0};
  std::atomic<uint64_t> bytes{0};
  /// The folder whose entries some walk read most recently.
  std::atomic<NodeId> current{0};
};

/// (device, inode) pairs of the folders a scan has entered, so a folder reached twice (bind
/// mounts, firmlinks) is walked once. One set per scan: a cancelled scan still unwinding can
/// never hide folders from the next one.
class VisitedSet {
 public:
  VisitedSet();
  /// True when the pair was not yet present.
  bool Insert(uint64_t dev, uint64_t ino);

 private:
  static constexpr int kShards = 64;
  // Inode numbers of one device in an open-addressing table; 0 marks an empty slot (inode 0
  // itself is kept in a flag). A scan rarely meets more than a few devices, so keying by device
  // first halves the memory of a (device, inode) table.
  struct DeviceTable {
    uint64_t dev;
    std::vector<uint64_t> slots;
    size_t used = 0;
    bool hasZero = false;
  };
  struct Shard {
    std::mutex mu;
    std::vector<DeviceTable> devices;
  };
  std::unique_ptr<Shard[]> shards_;
};

class WalkPool {
 public:
  /// The process's pool.
  static std::shared_ptr<WalkPool> Shared();
  explicit WalkPool(int threads);
  ~WalkPool();
  WalkPool(const WalkPool&) = delete;
  WalkPool& operator=(const WalkPool&) = delete;

  int threads() const { return static_cast<int>(workers_.size()); }

  /// Walks the whole tree from its root and returns when every folder walk has ended, normally
  /// or by cancellation of `cancel`. Folders on the `excluded` devices (pseudo file systems,
  /// automount points) are listed but never opened. Runs on the caller's thread only to wait.
  void Walk(const std::shared_ptr<Tree>& tree, const std::shared_ptr<CancelScope>& cancel,
            const ProtectionPolicy* policy, std::vector<uint64_t> excluded, ScanCounters& counters);

 private:
  struct Job;
  struct PathRef;
  struct Task {
    NodeId node;
    std::shared_ptr<PathRef> parent;  // null for the root
  };
  struct Worker;

  void run(int index);
  void walkFolder(Job& job, Task task, Worker& w);
  void finish(Job& job, int64_t tasks);

  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::vector<std::shared_ptr<Job>> jobs_;  // newest last; workers serve the newest first
  std::vector<std::thread> workers_;
};

}  // namespace orvane
