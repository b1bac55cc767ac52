/*
 * Opens folders by descriptor, one name at a time below a root, and hands each back in an owner
 * that closes it. A walk takes an open folder and the part of a path below it, and returns a new
 * descriptor that the caller owns, or the reason it stopped.
 */
#include "base/folder_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace orvane {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    // release leaves the other owner with -1, so the descriptor is not closed twice.
    fd_ = other.release();
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

Result<FileIdentity> IdentityOf(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return Error{std::strerror(errno)};
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

Result<FileDescriptor> OpenRootFolder(const std::string& root) {
  FileDescriptor fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return Error{std::strerror(errno)};
  return fd;
}

Result<FileDescriptor> OpenFolderBeneath(int from, std::string_view relative, bool sameDevice) {
  auto fail = [](std::string why) { return Error{std::move(why)}; };
  struct stat st;
  if (::fstat(from, &st) != 0) return fail(std::strerror(errno));
  const dev_t device = st.st_dev;
  // The walk starts on its own duplicate, so from stays open and an empty path still gives the
  // caller a descriptor to own.
  FileDescriptor at(::fcntl(from, F_DUPFD_CLOEXEC, 0));
  if (at.get() < 0) return fail(std::strerror(errno));
  std::string name;
  while (!relative.empty()) {
    const size_t slash = relative.find('/');
    name.assign(relative.substr(0, slash));
    relative = slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
    if (name.empty()) continue;
    if (name == "." || name == "..") return fail("the path steps through \"" + name + "\"");
    FileDescriptor next(
        ::openat(at.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) {
      // Saved first, as the fstatat below may overwrite errno.
      const int error = errno;
      // O_NOFOLLOW | O_DIRECTORY on a symbolic link fails with ELOOP (Linux) or ENOTDIR.
      struct stat link;
      if (::fstatat(at.get(), name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(link.st_mode))
        return fail(name + " is now a symbolic link");
      return fail(std::strerror(error));
    }
    if (sameDevice) {
      if (::fstat(next.get(), &st) != 0) return fail(std::strerror(errno));
      if (st.st_dev != device) return fail(name + " is now on another volume");
    }
    // The assignment closes the parent folder, so a deep path holds no more than two descriptors
    // of its own at a time.
    at = std::move(next);
  }
  return at;
}

std::string_view RelativeTo(std::string_view path, std::string_view root) {
  if (path.size() <= root.size()) return {};
  // With root "/a" the path "/a/b" leaves "/b" and then "b"; with root "/" the slash already goes
  // with the prefix.
  path.remove_prefix(root.size());
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return path;
}

}  // namespace orvane
