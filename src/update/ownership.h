// Who keeps the program's file current: the program itself, or the system's package manager.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace orvane {

/// Whether the user may create and rename files in `folder` (what replacing a file in it
/// takes), by the process's effective ids. Root passes everywhere but on a read-only mount.
bool FolderWritableByUser(const std::string& folder);

/// True when `executable` (absolute, links resolved) belongs to the system's package manager:
/// it lies under /usr or /opt, or the user cannot write its folder. Such a file is replaced by
/// the next package, never by the program; a copy in the build folder or the user's home
/// updates itself.
bool OwnedByPackageManager(std::string_view executable,
                           const std::function<bool(const std::string& folder)>& folderWritable);

}  // namespace orvane
