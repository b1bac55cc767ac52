// floor: the fastest walk of a folder this machine allows, the yardstick the scan is held to.
//
//   floor PATH [--threads N] [--grow MAX] [--normal-priority]
//
// A bare parallel walk that builds no tree: each folder is opened relative to its parent's
// descriptor and read with the platform's reader (getdents64 on Linux, the scan's own), every
// entry but a symbolic link gets one fstatat (as the scan makes one status query per entry), and
// subfolders go on one shared stack that N threads serve, deepest first. Nothing is kept but two
// sums, entries and disk usage, counted the way the scan counts them so the two can be checked
// against each other.
//
// --grow MAX starts with N threads and adds threads, up to MAX, while some of them wait for the
// disk: every tick (half a millisecond) it counts the threads whose current system call has
// lasted longer than a cached answer takes and that the kernel shows asleep on I/O (state D in
// /proc; a thread that merely waits for a busy core is not waiting for the disk), and when fewer
// than the cores are left running while folders wait on the stack, it starts threads to make
// up the difference. That is the adaptive pool a cold disk may want (more requests in flight)
// without oversubscribing the cores warm.
//
// The walk threads run at the background priority the scan's own walk threads use, so the two
// compete for a busy machine alike; --normal-priority leaves them at the default.
//
// Prints one line of JSON: entries, total bytes, wall milliseconds, threads at the start and at
// the end, peak resident memory. Exits without cleaning up, as the scan programs do.
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "platform/dir_reader.h"
#include "platform/thread_priority.h"
#include "platform/thread_wait.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

// A system call that has not answered after this long is waiting for the disk: an answer from
// the page cache takes a few microseconds.
constexpr int64_t kStalledNs = 200'000;
constexpr auto kTick = std::chrono::microseconds(500);

// A folder whose descriptor its subfolders open relative to; closed when the last has opened.
struct Folder {
  int fd = -1;
  std::string path;
  ~Folder() {
    if (fd >= 0) close(fd);
  }
};

struct Task {
  std::shared_ptr<Folder> parent;  // null for the top folder
  std::string name;                // the top folder's path when there is no parent
};

// One walk thread's state that the growth monitor reads.
struct Slot {
  std::atomic<int64_t> callSince{0};  // when its current system call began; 0 when in none
  std::atomic<const orvane::DiskWaitProbe*> probe{nullptr};  // tells its state D apart

  // Whether the kernel shows the thread asleep waiting for I/O.
  bool waitsForDisk() const {
    const orvane::DiskWaitProbe* p = probe.load(std::memory_order_acquire);
    return p && p->WaitsForDisk();
  }
};

class FloorWalk {
 public:
  FloorWalk(bool background, int maxThreads) : background_(background), slots_(maxThreads) {}

  void Run(const std::string& root, int threads, int maxThreads) {
    stack_.push_back(Task{nullptr, root});
    outstanding_ = 1;
    for (int i = 0; i < threads; ++i) start();
    if (maxThreads > threads) {
      const int cores = onlineCores();
      while (!finished()) {
        std::this_thread::sleep_for(kTick);
        grow(cores, maxThreads);
      }
    }
    std::unique_lock lock(mu_);
    doneCv_.wait(lock, [&] { return outstanding_ == 0; });
  }

  uint64_t entries() const { return entries_.load(); }
  uint64_t bytes() const { return bytes_.load(); }
  int threads() const { return started_.load(); }

 private:
  static int onlineCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
    return static_cast<int>(std::thread::hardware_concurrency());
  }

  bool finished() {
    std::lock_guard lock(mu_);
    return outstanding_ == 0;
  }

  void start() {
    const int index = started_.fetch_add(1);
    std::thread([this, index] { serve(slots_[index]); }).detach();
  }

  // Starts threads while fewer than `cores` are left running and folders wait to be walked.
  void grow(int cores, int maxThreads) {
    const int64_t now = nowNs();
    int stalled = 0;
    const int n = started_.load();
    for (int i = 0; i < n; ++i) {
      const int64_t since = slots_[i].callSince.load(std::memory_order_relaxed);
      if (since != 0 && now - since > kStalledNs && slots_[i].waitsForDisk()) ++stalled;
    }
    size_t waiting;
    {
      std::lock_guard lock(mu_);
      waiting = stack_.size();
    }
    int want = cores - (busy_.load() - stalled);
    while (want-- > 0 && waiting-- > 0 && started_.load() < maxThreads) start();
  }

  void serve(Slot& slot) {
    if (background_) orvane::RunThisThreadInBackground();
    slot.probe.store(new orvane::DiskWaitProbe, std::memory_order_release);  // lives to the exit
    std::vector<char> names;
    std::vector<orvane::DirEntry> listed;
    std::vector<Task> found;
    for (;;) {
      Task task;
      {
        std::unique_lock lock(mu_);
        workCv_.wait(lock, [&] { return !stack_.empty() || outstanding_ == 0; });
        if (stack_.empty()) return;
        task = std::move(stack_.back());
        stack_.pop_back();
        ++busy_;
      }
      walk(task, slot, names, listed, found);
      std::lock_guard lock(mu_);
      --busy_;
      outstanding_ += static_cast<int64_t>(found.size());
      for (auto& t : found) stack_.push_back(std::move(t));
      if (--outstanding_ == 0) {
        workCv_.notify_all();
        doneCv_.notify_all();
      } else if (found.size() > 1) {
        workCv_.notify_all();
      } else if (found.size() == 1) {
        workCv_.notify_one();
      }
      found.clear();
    }
  }

  template <class F>
  auto call(Slot& slot, F f) {
    slot.callSince.store(nowNs(), std::memory_order_relaxed);
    auto r = f();
    slot.callSince.store(0, std::memory_order_relaxed);
    return r;
  }

  void walk(Task& task, Slot& slot, std::vector<char>& names, std::vector<orvane::DirEntry>& listed,
            std::vector<Task>& found) {
    auto me = std::make_shared<Folder>();
    int base = AT_FDCWD;
    if (task.parent) {
      me->path = task.parent->path + "/" + task.name;
      if (task.parent->fd >= 0) base = task.parent->fd;
    } else {
      me->path = task.name;
    }
    const char* target = base == AT_FDCWD ? me->path.c_str() : task.name.c_str();
    const int fd = call(slot, [&] {
      return openat(base, target, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    });
    task.parent.reset();
    if (fd < 0) return;
    uint64_t entries = 0, bytes = 0;
    if (!call(slot, [&] { return orvane::ReadDirEntries(fd, names, listed); })) listed.clear();
    struct stat st;
    for (const orvane::DirEntry& e : listed) {
      if (e.type == orvane::EntryType::kSymlink) continue;
      const char* name = names.data() + e.nameOffset;  // NUL-terminated
      if (call(slot, [&] { return fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW); }) != 0) continue;
      if (S_ISLNK(st.st_mode)) continue;
      ++entries;
      if (S_ISDIR(st.st_mode)) {
        found.push_back(Task{me, name});
      } else {
        bytes += st.st_blocks > 0 ? static_cast<uint64_t>(st.st_blocks) * 512
                                  : static_cast<uint64_t>(std::max<off_t>(st.st_size, 0));
      }
    }
    if (found.empty()) {
      close(fd);
    } else {
      me->fd = fd;
    }
    entries_.fetch_add(entries, std::memory_order_relaxed);
    bytes_.fetch_add(bytes, std::memory_order_relaxed);
  }

  const bool background_;
  std::deque<Slot> slots_;  // one per thread that may ever run; never moves
  std::mutex mu_;
  std::condition_variable workCv_, doneCv_;
  std::vector<Task> stack_;  // guarded by mu_
  int64_t outstanding_ = 0;  // queued or running walks, guarded by mu_
  std::atomic<int> busy_{0};
  std::atomic<int> started_{0};
  std::atomic<uint64_t> entries_{0}, bytes_{0};
};

// Also grows the descriptor table once, before the walk, to hold the folders the walk keeps
// open: grown as they open, each doubling would stall the walk threads (as the scan does too).
void raiseDescriptorLimit() {
  struct rlimit rl;
  if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < rl.rlim_max) {
    rl.rlim_cur = rl.rlim_max;
    (void)setrlimit(RLIMIT_NOFILE, &rl);
  }
  if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return;
  const int far =
      fcntl(0, F_DUPFD_CLOEXEC, static_cast<int>(std::min<rlim_t>(rl.rlim_cur / 2, 4096)));
  if (far >= 0) close(far);
}

}  // namespace

int main(int argc, char** argv) {
  std::string path;
  int threads = 8;
  int grow = 0;
  bool normalPriority = false;
  orvane::bench::Args("floor PATH [--threads N] [--grow MAX] [--normal-priority]")
      .Positional("PATH", &path)
      .Option("threads", &threads)
      .Option("grow", &grow)
      .Flag("normal-priority", &normalPriority)
      .ParseOrExit(argc, argv);
  if (threads < 1 || grow < 0) {
    std::fprintf(stderr, "floor: --threads must be at least 1\n");
    return 2;
  }
  const int maxThreads = std::max(threads, grow);
  raiseDescriptorLimit();
  auto* walk = new FloorWalk(!normalPriority, maxThreads);
  const auto t0 = Clock::now();
  walk->Run(path, threads, maxThreads);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  const double rss = orvane::bench::PeakRssBytes();
  const auto entries = static_cast<unsigned long long>(walk->entries());
  std::printf(
      "{\"entries\":%llu,\"totalSize\":%llu,\"ms\":%.1f,\"threads\":%d,\"threadsAtEnd\":%d,"
      "\"peakRssBytes\":%.0f,\"bytesPerEntry\":%.1f}\n",
      entries, static_cast<unsigned long long>(walk->bytes()), ms, threads, walk->threads(), rss,
      entries ? rss / double(entries) : 0.0);
  std::fflush(stdout);
  _exit(0);
}
