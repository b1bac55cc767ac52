// Giving memory the program no longer uses back to the system.
#pragma once

namespace orvane {

/// Returns freed heap memory to the system. A walk's threads free their buffers into heaps of
/// their own, which the allocator keeps resident for reuse; a finished scan hands them back, so
/// what the program holds afterwards is its trees.
void ReturnFreeMemory();

/// Keeps the allocator from holding on to freed memory, once per process: blocks of 128 KiB or
/// more are mapped on their own and unmapped when freed, and a heap keeps at most 128 KiB free
/// at its top. (glibc raises both to the largest block freed so far, so after one big buffer
/// every walk thread's heap kept hundreds of kilobytes resident that a trim cannot reach.)
void KeepFreeMemoryShort();

}  // namespace orvane
