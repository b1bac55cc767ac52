// Deleted files held open, from /proc: each /proc/PID/fd/N link whose target ends in
// " (deleted)", stat'ed through that link (which reaches the open file itself, not a path).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <string>

#include "system/unseen_space.h"

namespace orvane {
namespace {

bool allDigits(const char* name) {
  if (*name == '\0') return false;
  for (; *name; ++name)
    if (!std::isdigit(static_cast<unsigned char>(*name))) return false;
  return true;
}

std::string readSmallFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  char buf[256];
  ssize_t n = read(fd, buf, sizeof buf);
  close(fd);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

/// The deleted files one process holds open; nothing when it ended or may not be looked at.
void heldByProcess(const std::string& pid, std::vector<HeldOpenFile>& out) {
  const std::string fdDir = "/proc/" + pid + "/fd";
  DIR* dir = opendir(fdDir.c_str());
  if (!dir) return;
  std::string program;
  while (dirent* e = readdir(dir)) {
    if (!allDigits(e->d_name)) continue;
    const std::string link = fdDir + "/" + e->d_name;
    char target[4096];
    ssize_t n = readlink(link.c_str(), target, sizeof target);
    if (n <= 0 || !IsDeletedTarget(std::string_view(target, static_cast<size_t>(n)))) continue;
    struct stat st;
    if (stat(link.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (program.empty()) program = ProgramName(readSmallFile("/proc/" + pid + "/comm"));
    out.push_back({program, std::stoll(pid), static_cast<uint64_t>(st.st_dev),
                   static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_blocks) * 512});
  }
  closedir(dir);
}

}  // namespace

std::vector<HeldOpenFile> ListHeldOpenDeletedFiles() {
  std::vector<HeldOpenFile> out;
  DIR* proc = opendir("/proc");
  if (!proc) return out;
  while (dirent* e = readdir(proc))
    if (allDigits(e->d_name)) heldByProcess(e->d_name, out);
  closedir(proc);
  return out;
}

// ext4, xfs and the like keep no snapshots; those that do (btrfs subvolumes) are not read yet.
std::vector<VolumeSnapshot> ListSnapshots(const std::string&) { return {}; }

}  // namespace orvane
