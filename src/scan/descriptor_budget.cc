#include "scan/descriptor_budget.h"

#include <sys/resource.h>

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
  heldBudget.store(std::clamp<int64_t>(static_cast<int64_t>(soft / 4), 16, 2048));
}

bool HoldDescriptor(size_t pathLength) {
  if (pathLength < kLongPath &&
      heldDescriptors.load(std::memory_order_relaxed) >= heldBudget.load(std::memory_order_relaxed))
    return false;
  heldDescriptors.fetch_add(1, std::memory_order_relaxed);
  return true;
}

void ReleaseDescriptor() { heldDescriptors.fetch_sub(1, std::memory_order_relaxed); }

}  // namespace orvane
