#include "scan/descriptor_budget.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace orvane {
namespace {

std::atomic<int64_t> heldDescriptors{0};
std::atomic<int64_t> heldBudget{64};

}  // namespace

void RaiseDescriptorLimit() {
  struct rlimit rl;
  if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return;
  if (rl.rlim_cur < rl.rlim_max) {
    struct rlimit want = rl;
    want.rlim_cur = rl.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &want) != 0) {
      want.rlim_cur = std::min<rlim_t>(rl.rlim_max, 10240);
      setrlimit(RLIMIT_NOFILE, &want);
    }
    getrlimit(RLIMIT_NOFILE, &rl);
  }
  const rlim_t soft = rl.rlim_cur == RLIM_INFINITY ? 8192 : rl.rlim_cur;
  const int64_t budget = std::clamp<int64_t>(static_cast<int64_t>(soft / 4), 16, 2048);
  heldBudget.store(budget);
  // The kernel grows a process's descriptor table by doubling it as descriptors open, and while
  // a process with several threads grows it, each of its threads that opens one waits (on Linux
  // for an RCU grace period: milliseconds, asleep as if on the disk). A walk that comes to hold
  // its budget would grow it five times or more, every walk thread stalled each time; one
  // descriptor placed past the budget grows it once, here, and closing it keeps the table.
  const int probe = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (probe < 0) return;
  const int far = fcntl(probe, F_DUPFD_CLOEXEC, static_cast<int>(budget));
  if (far >= 0) close(far);
  close(probe);
}

bool HoldDescriptor(size_t pathLength) {
  if (pathLength < kLongPath &&
      heldDescriptors.load(std::memory_order_relaxed) >= heldBudget.load(std::memory_order_relaxed))
    return false;
  heldDescriptors.fetch_add(1, std::memory_order_relaxed);
  return true;
}

size_t DescriptorBudget() { return static_cast<size_t>(heldBudget.load()); }

void ReleaseDescriptor() { heldDescriptors.fetch_sub(1, std::memory_order_relaxed); }

}  // namespace orvane
