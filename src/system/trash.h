// Where the Trash keeps what was moved to it, and how it is emptied.
//
// A move to the Trash frees nothing: the bytes stay on the volume, in a Trash folder, until the
// Trash is emptied. The folders follow each desktop's rules (the freedesktop Trash on Linux,
// Finder's on macOS); the rules are portable functions of their inputs, tested here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/path.h"
#include "base/result.h"
#include "system/volumes.h"

namespace orvane {

/// What the rules need to know of the user and of the volume an entry is on.
struct TrashPlace {
  std::string home;         // $HOME
  std::string xdgDataHome;  // $XDG_DATA_HOME, "" when unset (Linux only)
  unsigned uid = 0;
  std::string volumeTop;  // the mount point of the volume ("/" for the start-up volume)
};

namespace on_linux {
/// The home Trash ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash), then the volume's own
/// Trash folders (TOP/.Trash/UID and TOP/.Trash-UID), which gio uses for entries on a volume
/// other than the home folder's. A relative XDG_DATA_HOME is ignored, as the rules say.
std::vector<std::string> TrashFolders(const TrashPlace& place);
std::vector<std::string> EmptyTrashCommand();
Result<void> emptyTrash();
}  // namespace on_linux

namespace on_macos {
/// ~/.Trash, then the volume's TOP/.Trashes/UID when the volume is not the start-up one.
std::vector<std::string> TrashFolders(const TrashPlace& place);
/// osascript telling Finder to empty the Trash.
std::vector<std::string> EmptyTrashCommand();
Result<void> emptyTrash();
}  // namespace on_macos

/// The mount point of the volume that holds `path`: the longest mount point of `mounts` that
/// is `path` or one of its parent folders ("/" when none is).
std::string MountPointOf(std::string_view path, const std::vector<MountEntry>& mounts);

/// The Trash folders an entry of the volume mounted at `volumeTop` may have gone to, for the
/// running user (this platform's rules).
std::vector<std::string> TrashFoldersFor(const std::string& volumeTop);

/// Empties the Trash through the desktop's own tool and waits; fails with the tool's words.
Result<void> emptyTrash();

}  // namespace orvane
