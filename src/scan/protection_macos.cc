// macOS: the privacy-protected folders of the home folder stay unopened without Full Disk
// Access, since opening them would raise a permission prompt per folder.
#include <cstdlib>

#include "scan/protection.h"

namespace orvane {
namespace {

std::string homeFolder() {
  const char* home = std::getenv("HOME");
  return home ? home : "";
}

}  // namespace

std::shared_ptr<const ProtectionPolicy> PlatformProtectionPolicy() {
  static const auto policy = std::make_shared<HomeFolderPolicy>(homeFolder(), ProbeFullDiskAccess);
  return policy;
}

bool HasFullDiskAccess() { return ProbeFullDiskAccess(homeFolder()); }

}  // namespace orvane
