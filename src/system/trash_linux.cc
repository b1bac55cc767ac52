// Linux: the freedesktop Trash, emptied by gio.
#include <stdlib.h>
#include <unistd.h>

#include "system/trash.h"

namespace orvane {
namespace {

std::string env(const char* name) {
  const char* v = getenv(name);
  return v ? v : "";
}

}  // namespace

std::vector<std::string> TrashFoldersFor(const std::string& volumeTop) {
  return on_linux::TrashFolders({env("HOME"), env("XDG_DATA_HOME"), getuid(), volumeTop});
}

Result<void> emptyTrash() { return on_linux::emptyTrash(); }

}  // namespace orvane
