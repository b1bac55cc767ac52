// macOS: no reader of other processes' open files yet (that needs libproc), and local
// snapshots are not listed; the answer then puts all that is not found under the rest.
#include "system/unseen_space.h"

namespace orvane {

std::vector<HeldOpenFile> ListHeldOpenDeletedFiles() { return {}; }

std::vector<VolumeSnapshot> ListSnapshots(const std::string&) { return {}; }

}  // namespace orvane
