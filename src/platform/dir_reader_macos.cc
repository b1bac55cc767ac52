// macOS: readdir on a duplicate of the descriptor (closedir closes what it was given).
#include <dirent.h>
#include <unistd.h>

#include <cstring>

#include "platform/dir_reader.h"

namespace orvane {

bool ReadDirEntries(int fd, std::vector<char>& buffer, std::vector<DirEntry>& entries) {
  entries.clear();
  buffer.clear();
  int copy = dup(fd);
  if (copy < 0) return false;
  DIR* dir = fdopendir(copy);
  if (!dir) {
    close(copy);
    return false;
  }
  errno = 0;
  while (struct dirent* d = readdir(dir)) {
    const char* name = d->d_name;
    size_t len = std::strlen(name);
    if (name[0] == '.' && (len == 1 || (len == 2 && name[1] == '.'))) continue;
    EntryType t = d->d_type == DT_DIR       ? EntryType::kDir
                  : d->d_type == DT_LNK     ? EntryType::kSymlink
                  : d->d_type == DT_UNKNOWN ? EntryType::kUnknown
                                            : EntryType::kOther;
    entries.push_back({static_cast<uint32_t>(buffer.size()), static_cast<uint16_t>(len), t});
    buffer.insert(buffer.end(), name, name + len + 1);  // with its NUL
  }
  bool ok = errno == 0;
  closedir(dir);
  if (!ok) entries.clear();
  return ok;
}

}  // namespace orvane
