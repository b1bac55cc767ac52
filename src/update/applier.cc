#include "update/applier.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "system/executable_path.h"

namespace orvane {
namespace {

std::string errnoText(const char* op, const std::string& path, int err) {
  return std::string(op) + " " + path + ": " + std::strerror(err);
}

Result<std::string> resolveTarget(const std::string& target) {
  if (target.empty()) return ExecutablePath();
  char resolved[PATH_MAX];
  if (::realpath(target.c_str(), resolved) == nullptr) {
    return Error{errnoText("realpath", target, errno)};
  }
  return std::string(resolved);
}

// Writes the whole content and flushes it to the disk before it gets the executable's name, so
// a crash right after the swap cannot leave an empty or partial program behind.
Result<void> writeNewFile(const std::string& path, std::string_view content) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
  if (fd < 0) return Error{errnoText("open", path, errno)};
  // The mode given to open is cut by the umask and ignored for a file left by an earlier try.
  if (::fchmod(fd, 0755) != 0) {
    int err = errno;
    ::close(fd);
    return Error{errnoText("chmod", path, err)};
  }
  const char* p = content.data();
  size_t left = content.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return Error{errnoText("write", path, err)};
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) {
    int err = errno;
    ::close(fd);
    return Error{errnoText("sync", path, err)};
  }
  if (::close(fd) != 0) return Error{errnoText("close", path, errno)};
  return Ok();
}

// Two overlapping applies would write the same ".new" file, and one could rename it into place
// while the other is still writing it: a torn executable. They take turns instead.
std::mutex& applyMu() {
  static std::mutex mu;
  return mu;
}

}  // namespace

Result<void> renamePath(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return Error{"rename " + from + " " + to + ": " + std::strerror(errno)};
  }
  return Ok();
}

ApplyResult ApplyExecutable(std::string_view content, const Digest& expectedSha256,
                            const std::string& target, const RenameFn& rename) {
  auto resolved = resolveTarget(target);
  if (!resolved) return ApplyResult::Failure(resolved.error());
  const std::string& path = *resolved;

  Digest actual = sha256Digest(content);
  if (actual.empty() || actual != expectedSha256) {
    return ApplyResult::Failure("downloaded file has the wrong checksum: expected " +
                                encodeHex(expectedSha256) + ", got " + encodeHex(actual));
  }

  size_t slash = path.rfind('/');
  std::string dir = path.substr(0, slash + 1);
  std::string name = path.substr(slash + 1);
  std::string newPath = dir + "." + name + ".new";
  std::string oldPath = dir + "." + name + ".old";

  std::lock_guard lock(applyMu());
  if (auto written = writeNewFile(newPath, content); !written) {
    return ApplyResult::Failure(written.error());
  }
  // A leftover ".old" would not stop the rename below, which replaces it; deleting it first
  // only keeps the folder tidy, so its failure does not matter.
  ::unlink(oldPath.c_str());
  if (auto moved = rename(path, oldPath); !moved) return ApplyResult::Failure(moved.error());
  if (auto placed = rename(newPath, path); !placed) {
    if (auto back = rename(oldPath, path); !back) {
      return ApplyResult::RollbackFailure(placed.error(), back.error());
    }
    return ApplyResult::Failure(placed.error());
  }
  // The old file is of no further use; one left behind is replaced by the next update.
  ::unlink(oldPath.c_str());
  return ApplyResult::Success();
}

}  // namespace orvane
