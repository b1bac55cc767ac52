// What the walk pool asks the system about the processors and about its own threads.
#pragma once

namespace orvane {

/// The processors this process may run on (its affinity where the system has one), at least 1.
int UsableCores();

/// Tells whether one thread is asleep in the kernel waiting for the disk. Made on the thread it
/// watches; asked from any thread.
class DiskWaitProbe {
 public:
  DiskWaitProbe();
  ~DiskWaitProbe();
  DiskWaitProbe(const DiskWaitProbe&) = delete;
  DiskWaitProbe& operator=(const DiskWaitProbe&) = delete;

  /// True while the thread waits for I/O. A thread that waits for a busy core, or a system
  /// that cannot tell, answers false.
  bool WaitsForDisk() const;

 private:
  int fd_ = -1;
};

}  // namespace orvane
