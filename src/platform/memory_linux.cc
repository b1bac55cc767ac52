#include <malloc.h>

#include "platform/memory.h"

namespace orvane {

void ReturnFreeMemory() { malloc_trim(0); }

void KeepFreeMemoryShort() {
  static const bool once = [] {
    // Setting either one fixes it: the allocator adjusts only those left at their defaults.
    constexpr int kThreshold = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, kThreshold);
    mallopt(M_TRIM_THRESHOLD, kThreshold);
    return true;
  }();
  (void)once;
}

}  // namespace orvane
