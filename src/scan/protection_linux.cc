// Linux has no privacy-protected folders: every folder is walked, and access is always granted.
#include "scan/protection.h"

namespace orvane {

std::shared_ptr<const ProtectionPolicy> PlatformProtectionPolicy() { return nullptr; }

bool HasFullDiskAccess() { return true; }

}  // namespace orvane
