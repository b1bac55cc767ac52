/*
 * Works out the scans folder from a platform and two environment values. The rule itself takes
 * plain arguments, and only the second function reads the environment, turning an unset variable
 * into an empty string.
 */
#include "history/kept_folder.h"

#include <cstdlib>

#include "base/path.h"

namespace orvane {

std::string KeptScansFolderFor(KeptPlatform platform, std::string_view xdgDataHome,
                               std::string_view home) {
  auto absolute = [](std::string_view p) { return !p.empty() && p.front() == '/'; };
  if (platform == KeptPlatform::kMacos) {
    if (!absolute(home)) return {};
    return CleanPath(std::string(home) + "/Library/Application Support/Orvane Brimlow/scans");
  }
  // With "/data" this gives "/data/orvane-brimlow/scans", and home is not looked at.
  if (absolute(xdgDataHome)) return CleanPath(std::string(xdgDataHome) + "/orvane-brimlow/scans");
  if (!absolute(home)) return {};
  return CleanPath(std::string(home) + "/.local/share/orvane-brimlow/scans");
}

std::string KeptScansFolderFromEnvironment(KeptPlatform platform) {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  return KeptScansFolderFor(platform, xdg ? xdg : "", home ? home : "");
}

}  // namespace orvane
