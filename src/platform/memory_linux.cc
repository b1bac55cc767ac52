#include <malloc.h>

#include "platform/memory.h"

namespace orvane {

void ReturnFreeMemory() { malloc_trim(0); }

}  // namespace orvane
