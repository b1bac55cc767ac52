// Giving memory the program no longer uses back to the system.
#pragma once

namespace orvane {

/// Returns freed heap memory to the system. A walk's threads free their buffers into heaps of
/// their own, which the allocator keeps resident for reuse; a finished scan hands them back, so
/// what the program holds afterwards is its trees.
void ReturnFreeMemory();

}  // namespace orvane
