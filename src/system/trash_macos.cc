// macOS: Finder's Trash, emptied by Finder.
#include <stdlib.h>
#include <unistd.h>

#include "system/trash.h"

namespace orvane {

std::vector<std::string> TrashFoldersFor(const std::string& volumeTop) {
  const char* home = getenv("HOME");
  return on_macos::TrashFolders({home ? home : "", "", getuid(), volumeTop});
}

Result<void> emptyTrash() { return on_macos::emptyTrash(); }

}  // namespace orvane
