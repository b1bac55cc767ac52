#include "platform/memory.h"

namespace orvane {

// The system's allocator gives freed pages back on its own.
void ReturnFreeMemory() {}

void KeepFreeMemoryShort() {}

}  // namespace orvane
