// What a walk's threads free goes back to the system rather than staying in their heaps.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>

#include "scan/walker.h"

namespace orvane {
namespace {

// The allocator's own rule raises the size it maps blocks at, and the free space it keeps at
// the top of each heap, to the largest block freed so far: after one big buffer, every walk
// thread's heap kept hundreds of kilobytes resident for good. A process that walks keeps both
// at their first values.
TEST(MemoryTest, AfterAWalkPoolABigFreeLeavesLaterBlocksMappedOnTheirOwn) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator is not the system's";
#else
  WalkPool pool(1);
  void* big = std::malloc(size_t{8} << 20);
  ASSERT_NE(big, nullptr);
  std::free(big);
  const size_t mapped = mallinfo2().hblks;
  void* block = std::malloc(size_t{1} << 20);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(mallinfo2().hblks, mapped + 1) << "a megabyte came from a heap, where it would stay";
  std::free(block);
#endif
}

}  // namespace
}  // namespace orvane
