// macOS: every processor, and no view of a thread's wait, so a pool there keeps its size.
#include <thread>

#include "platform/thread_wait.h"

namespace orvane {

int UsableCores() {
  const unsigned n = std::thread::hardware_concurrency();
  return n ? static_cast<int>(n) : 1;
}

DiskWaitProbe::DiskWaitProbe() = default;
DiskWaitProbe::~DiskWaitProbe() = default;
bool DiskWaitProbe::WaitsForDisk() const { return false; }

}  // namespace orvane
