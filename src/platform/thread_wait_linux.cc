// Linux: the affinity mask, and the thread's state in /proc (D: uninterruptible sleep, which is
// how a thread waiting for a block device shows).
#include <fcntl.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "platform/thread_wait.h"

namespace orvane {

int UsableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  const unsigned n = std::thread::hardware_concurrency();
  return n ? static_cast<int>(n) : 1;
}

DiskWaitProbe::DiskWaitProbe() {
  const std::string stat = "/proc/self/task/" + std::to_string(syscall(SYS_gettid)) + "/stat";
  fd_ = open(stat.c_str(), O_RDONLY | O_CLOEXEC);
}

DiskWaitProbe::~DiskWaitProbe() {
  if (fd_ >= 0) close(fd_);
}

bool DiskWaitProbe::WaitsForDisk() const {
  if (fd_ < 0) return false;
  char text[512];
  const ssize_t n = pread(fd_, text, sizeof text - 1, 0);
  if (n <= 0) return false;
  text[n] = 0;
  const char* end = std::strrchr(text, ')');  // the state follows the command's name
  return end && end[1] == ' ' && end[2] == 'D';
}

}  // namespace orvane
