// What the walk pool's growth reads of its threads: the processors it may use, and whether a
// thread sleeps in the kernel (state D) rather than waits for a pipe or a core.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/thread_wait.h"

namespace orvane {
namespace {

TEST(ThreadWaitTest, UsableCoresFollowTheAffinity) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(UsableCores(), CPU_COUNT(&before));
  int first = 0;
  while (!CPU_ISSET(first, &before)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(UsableCores(), 1);
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
}

// A parent waits for its vfork child in uninterruptible sleep, the state a read from a cold disk
// shows; a thread blocked on an empty pipe sleeps interruptibly and must not count.
TEST(ThreadWaitTest, OnlyAnUninterruptibleSleepCountsAsAWaitForTheDisk) {
  int toChild[2], toWaiter[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toWaiter), 0);
  std::atomic<const DiskWaitProbe*> probe{nullptr};
  std::atomic<bool> forking{false};
  std::thread waiter([&] {
    const DiskWaitProbe self;
    probe.store(&self);
    char c;
    ASSERT_EQ(read(toWaiter[0], &c, 1), 1);  // asleep on a pipe first
    forking.store(true);
    const pid_t child = vfork();
    if (child == 0) {
      // The child may only make system calls and leave: it holds its parent in the kernel
      // until the test lets it go.
      char d;
      (void)!read(toChild[0], &d, 1);
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    probe.store(nullptr);
  });
  while (!probe.load()) std::this_thread::yield();
  EXPECT_FALSE(probe.load()->WaitsForDisk());  // running, or asleep on the pipe
  ASSERT_EQ(write(toWaiter[1], "x", 1), 1);
  while (!forking.load()) std::this_thread::yield();
  const DiskWaitProbe* p = probe.load();
  while (!p->WaitsForDisk()) std::this_thread::yield();  // the vfork wait
  ASSERT_EQ(write(toChild[1], "x", 1), 1);
  waiter.join();
  for (int fd : {toChild[0], toChild[1], toWaiter[0], toWaiter[1]}) close(fd);
}

}  // namespace
}  // namespace orvane
