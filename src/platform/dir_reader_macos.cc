// macOS: names and types with readdir on a duplicate of the descriptor (closedir closes what
// it was given); names with their status in batches with getattrlistbulk, one call for as many
// entries as its buffer holds instead of a status query per entry.
#include <dirent.h>
#include <sys/attr.h>
#include <sys/vnode.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/attr_batch.h"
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

// The parser keeps its own copy of the format's constants; they must be the system's.
static_assert(kAttrCmnName == ATTR_CMN_NAME && kAttrCmnDevId == ATTR_CMN_DEVID &&
              kAttrCmnObjType == ATTR_CMN_OBJTYPE && kAttrCmnModTime == ATTR_CMN_MODTIME &&
              kAttrCmnFileId == ATTR_CMN_FILEID && kAttrCmnError == ATTR_CMN_ERROR &&
              kAttrCmnReturnedAttrs == ATTR_CMN_RETURNED_ATTRS);
static_assert(kAttrFileLinkCount == ATTR_FILE_LINKCOUNT &&
              kAttrFileTotalSize == ATTR_FILE_TOTALSIZE &&
              kAttrFileAllocSize == ATTR_FILE_ALLOCSIZE);
static_assert(kObjTypeRegular == VREG && kObjTypeDir == VDIR && kObjTypeSymlink == VLNK);
static_assert(sizeof(attribute_set_t) == 20 && sizeof(attrreference_t) == 8 && sizeof(dev_t) == 4 &&
              sizeof(struct timespec) == 16 && sizeof(off_t) == 8);

bool ReadDirEntriesWithStatus(int fd, std::vector<char>& buffer,
                              std::vector<DirEntryWithStatus>& entries) {
  entries.clear();
  buffer.clear();
  struct attrlist request;
  std::memset(&request, 0, sizeof request);
  request.bitmapcount = ATTR_BIT_MAP_COUNT;
  request.commonattr = kBatchCommonAttrs;
  request.fileattr = kBatchFileAttrs;
  // About 64 KiB answers a few hundred entries per call; the buffer stays with the thread.
  thread_local std::vector<char> batch(64 * 1024);
  for (;;) {
    const int count = getattrlistbulk(fd, &request, batch.data(), batch.size(), 0);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 || !ParseAttrBatch(batch.data(), batch.size(), count, buffer, entries)) {
      entries.clear();
      return false;
    }
    if (count == 0) return true;
  }
}

}  // namespace orvane
