// The Linux mount table: /proc/self/mountinfo for the entries, statfs for the figures.
#include <errno.h>
#include <fcntl.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>
#include <system_error>

#include "system/mountinfo.h"
#include "system/volumes.h"

namespace orvane {
namespace {

std::string errnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

}  // namespace

Result<std::vector<MountEntry>> MountInfoTable::Mounts() const {
  auto all = AllMounts();
  if (!all) return Error{all.error()};
  return TopOfStacks(std::move(*all));
}

Result<std::vector<MountEntry>> MountInfoTable::AllMounts() const {
  int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error{"open " + path_ + ": " + errnoText(errno)};
  // A proc file reports no size: read until the end.
  std::string text;
  char buf[16384];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      text.append(buf, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      int err = errno;
      close(fd);
      return Error{"read " + path_ + ": " + errnoText(err)};
    }
  }
  close(fd);
  return ParseMountInfo(text);
}

Result<FsStats> MountInfoTable::Stats(const std::string& mountPoint) const {
  struct statfs st;
  if (statfs(mountPoint.c_str(), &st) != 0)
    return Error{"statfs " + mountPoint + ": " + errnoText(errno)};
  FsStats s;
  // The block counts are in fragment-size units; f_bsize is only the preferred I/O size.
  s.blockSize =
      st.f_frsize > 0 ? static_cast<uint64_t>(st.f_frsize) : static_cast<uint64_t>(st.f_bsize);
  s.totalBlocks = st.f_blocks;
  s.freeBlocks = st.f_bfree;
  s.availBlocks = st.f_bavail;
  return s;
}

const MountTable& SystemMountTable() {
  static const MountInfoTable table;
  return table;
}

const VolumeRules& SystemVolumeRules() { return LinuxVolumeRules(); }

std::vector<uint64_t> PseudoFileSystemDevices() {
  // Every entry, hidden ones too: a folder reached below a stack can still be one of them.
  auto mounts = MountInfoTable().AllMounts();
  std::vector<uint64_t> devices;
  if (!mounts) return devices;
  for (const MountEntry& m : *mounts)
    if (IsPseudoFileSystem(m.fsType)) devices.push_back(makedev(m.devMajor, m.devMinor));
  return devices;
}

}  // namespace orvane
