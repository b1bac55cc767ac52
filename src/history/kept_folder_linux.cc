/*
 * Answers with the Linux rule, applied to this process's environment.
 */
#include "history/kept_folder.h"

namespace orvane {

std::string DefaultKeptScansFolder() {
  return KeptScansFolderFromEnvironment(KeptPlatform::kLinux);
}

}  // namespace orvane
