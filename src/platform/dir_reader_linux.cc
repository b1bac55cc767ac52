// Linux: getdents64, a few hundred entries a call, the names packed into a buffer that grows
// with the folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dir_reader.h"

namespace orvane {
namespace {

// The record layout getdents64 writes (the kernel's ABI).
struct KernelDirent64 {
  uint64_t ino;
  int64_t off;
  unsigned short reclen;
  unsigned char type;
  char name[1];
};

constexpr unsigned char kDtDir = 4;
constexpr unsigned char kDtLnk = 10;
constexpr unsigned char kDtUnknown = 0;

}  // namespace

bool ReadDirEntries(int fd, std::vector<char>& buffer, std::vector<DirEntry>& entries) {
  entries.clear();
  buffer.clear();
  // The kernel's records go through a small buffer of this call's own; only the names stay,
  // packed, so a folder of 30,000 entries holds a third of what its records took.
  alignas(8) char records[16384];
  for (;;) {
    long n;
    do {
      n = syscall(SYS_getdents64, fd, records, sizeof records);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      entries.clear();
      return false;
    }
    if (n == 0) break;
    for (long pos = 0; pos < n;) {
      auto* d = reinterpret_cast<KernelDirent64*>(records + pos);
      const char* name = d->name;
      const size_t len = std::strlen(name);
      if (!(name[0] == '.' && (len == 1 || (len == 2 && name[1] == '.')))) {
        EntryType t = d->type == kDtDir       ? EntryType::kDir
                      : d->type == kDtLnk     ? EntryType::kSymlink
                      : d->type == kDtUnknown ? EntryType::kUnknown
                                              : EntryType::kOther;
        const size_t at = buffer.size();
        buffer.insert(buffer.end(), name, name + len + 1);  // with its NUL
        entries.push_back({static_cast<uint32_t>(at), static_cast<uint16_t>(len), t});
      }
      pos += d->reclen;
    }
  }
  return true;
}

bool ReadDirEntriesWithStatus(int fd, std::vector<char>& buffer,
                              std::vector<DirEntryWithStatus>& entries) {
  entries.clear();
  thread_local std::vector<DirEntry> plain;
  if (!ReadDirEntries(fd, buffer, plain)) return false;
  entries.reserve(plain.size());
  struct stat st;
  for (const DirEntry& d : plain) {
    DirEntryWithStatus e{};
    e.nameOffset = d.nameOffset;
    e.nameLength = d.nameLength;
    e.type = d.type;
    if (d.type != EntryType::kSymlink &&
        fstatat(fd, buffer.data() + d.nameOffset, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      e.type = S_ISDIR(st.st_mode)   ? EntryType::kDir
               : S_ISLNK(st.st_mode) ? EntryType::kSymlink
                                     : EntryType::kOther;
      e.complete = e.type != EntryType::kSymlink;
      e.device = static_cast<uint64_t>(st.st_dev);
      e.inode = static_cast<uint64_t>(st.st_ino);
      e.modTime = static_cast<int64_t>(st.st_mtime);
      if (e.type != EntryType::kDir) {
        e.linkCount = static_cast<uint32_t>(st.st_nlink);
        e.size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
        e.allocated = static_cast<uint64_t>(st.st_blocks) * 512;
      }
    }
    entries.push_back(e);
  }
  return true;
}

}  // namespace orvane
