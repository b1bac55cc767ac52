// The macOS mount table: getfsstat for the entries, statfs for the figures.
#include <errno.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/param.h>
#include <sys/ucred.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "system/volumes.h"

namespace orvane {
namespace {

std::string errnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

/// The bytes of a fixed-width, zero-terminated field (a full field has no terminator).
template <size_t N>
std::string fieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

class FsStatTable : public MountTable {
 public:
  Result<std::vector<MountEntry>> Mounts() const override {
    // MNT_WAIT makes the system refresh each file system's statistics before answering.
    int count = getfsstat(nullptr, 0, MNT_WAIT);
    if (count < 0) return Error{"getfsstat: " + errnoText(errno)};
    std::vector<struct statfs> buf(static_cast<size_t>(count));
    int got = getfsstat(buf.data(), static_cast<int>(buf.size() * sizeof(struct statfs)), MNT_WAIT);
    if (got < 0) return Error{"getfsstat: " + errnoText(errno)};
    // Mounts may have come or gone between the two calls: keep what the second one filled.
    buf.resize(std::min(buf.size(), static_cast<size_t>(got)));
    std::vector<MountEntry> entries;
    entries.reserve(buf.size());
    for (const struct statfs& st : buf) {
      MountEntry e;
      e.device = fieldText(st.f_mntfromname);
      e.mountPoint = fieldText(st.f_mntonname);
      e.fsType = fieldText(st.f_fstypename);
      entries.push_back(std::move(e));
    }
    return entries;
  }

  Result<FsStats> Stats(const std::string& mountPoint) const override {
    struct statfs st;
    if (statfs(mountPoint.c_str(), &st) != 0)
      return Error{"statfs " + mountPoint + ": " + errnoText(errno)};
    FsStats s;
    s.blockSize = static_cast<uint32_t>(st.f_bsize);  // unsigned 32-bit, widened
    s.totalBlocks = st.f_blocks;
    s.freeBlocks = st.f_bfree;
    s.availBlocks = st.f_bavail;
    return s;
  }
};

}  // namespace

const MountTable& SystemMountTable() {
  static const FsStatTable table;
  return table;
}

std::vector<uint64_t> PseudoFileSystemDevices() { return {}; }

const VolumeRules& SystemVolumeRules() { return MacVolumeRules(); }

}  // namespace orvane
