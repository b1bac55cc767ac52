// Linux: a thread has a nice value of its own; 10 lets every thread at the default 0 go first.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/thread_priority.h"

namespace orvane {

void RunThisThreadInBackground() {
  // Raising one's own nice value needs no privilege; a failure leaves the thread as it was.
  (void)setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
}

}  // namespace orvane
