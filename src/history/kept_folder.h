// Where kept scans live: the user's data folder, one folder for the program, a folder for scans.
#pragma once

#include <string>
#include <string_view>

namespace orvane {

enum class KeptPlatform { kLinux, kMacos };

/// The folder of kept scans for the given environment: on Linux `$XDG_DATA_HOME/orvane-brimlow/
/// scans` when XDG_DATA_HOME is an absolute path (a relative one is to be ignored, as the XDG
/// rules say), else `HOME/.local/share/orvane-brimlow/scans`; on macOS `HOME/Library/
/// Application Support/Orvane Brimlow/scans`. Empty when no usable home is known.
std::string KeptScansFolderFor(KeptPlatform platform, std::string_view xdgDataHome,
                               std::string_view home);

/// The rule above applied to this process's XDG_DATA_HOME and HOME.
std::string KeptScansFolderFromEnvironment(KeptPlatform platform);

/// The folder for this machine and this user's environment. (kept_folder_<platform>.cc)
std::string DefaultKeptScansFolder();

}  // namespace orvane
