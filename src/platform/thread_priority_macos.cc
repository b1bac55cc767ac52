// macOS: the utility quality of service, the class meant for long work the user waits on
// without watching every step of it.
#include <pthread.h>
#include <pthread/qos.h>

#include "platform/thread_priority.h"

namespace orvane {

void RunThisThreadInBackground() { (void)pthread_set_qos_class_self_np(QOS_CLASS_UTILITY, 0); }

}  // namespace orvane
