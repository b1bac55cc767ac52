// Reaching a folder below a scanned root one name at a time, from the root's descriptor.
//
// A path handed to the system whole is resolved afresh each time: a folder on the way that was
// replaced by a symbolic link since the scan leads somewhere else, and a path longer than
// PATH_MAX is not resolved at all. Opening each name relative to the folder before it, with
// O_NOFOLLOW, follows no link on the way and has no length limit, as the scan's own walk does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvane {

/// An open descriptor, closed when it goes.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();

  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

/// What tells one file on disk from another: its device and inode.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

/// The identity of an open descriptor's file.
Result<FileIdentity> IdentityOf(int fd);

/// Opens the folder `root` itself (a scan root: symbolic links in it are followed, as the scan
/// followed them) and checks that it is a folder. Errors are the reason alone.
Result<FileDescriptor> OpenRootFolder(const std::string& root);

/// Opens the folder `relative` (names joined by "/"; empty: `from` itself) below the open
/// folder `from`, one name at a time with O_NOFOLLOW | O_DIRECTORY. With `sameDevice`, every
/// folder on the way must lie on `from`'s device: one reached through a mount point belongs to
/// another volume. Errors are the reason alone ("docs is now a symbolic link").
Result<FileDescriptor> OpenFolderBeneath(int from, std::string_view relative, bool sameDevice);

/// The part of `path` below `root` ("" for the root itself), for two cleaned paths of which
/// the first lies under the second.
std::string_view RelativeTo(std::string_view path, std::string_view root);

}  // namespace orvane
