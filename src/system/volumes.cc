#include "system/volumes.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <unordered_set>

#include "base/json_text.h"
#include "base/text_case.h"
#include "system/desktop_actions.h"

namespace orvane {

std::vector<std::string> JoinedVolumePaths(std::string_view root, std::string_view platform) {
  if (platform == "darwin" && root == "/") return {"/System/Volumes/Data"};
  return {};
}

std::vector<uint64_t> JoinedVolumeDevices(const std::string& root) {
  std::vector<uint64_t> out;
  for (const std::string& path : JoinedVolumePaths(root, GetPlatform())) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) out.push_back(static_cast<uint64_t>(st.st_dev));
  }
  return out;
}
namespace {

constexpr std::array<std::string_view, 14> kNetworkFileSystems = {
    "smbfs",           "nfs",         "cifs",          "afpfs",
    "webdav",          "9p",          "ftp",           "fuse",
    "fuse.sshfs",      "fuse.rclone", "fuse.grpcfuse", "dfsfuse",
    "smbfs_nostreams", "acfs",
};

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

/// `mountPoint` lies in `area`: it begins with the prefix and, when the area counts levels,
/// has an allowed number of non-empty path elements below it.
bool inArea(std::string_view mountPoint, const MountArea& area) {
  if (!startsWith(mountPoint, area.prefix)) return false;
  if (area.levels.empty()) return true;
  std::string_view rest = mountPoint.substr(area.prefix.size());
  int count = 0;
  for (;;) {
    size_t slash = rest.find('/');
    std::string_view element = rest.substr(0, slash);
    if (element.empty()) return false;  // "", "//" or a trailing "/": not a plain mount point
    ++count;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return std::find(area.levels.begin(), area.levels.end(), count) != area.levels.end();
}

bool inAnyArea(std::string_view mountPoint, const VolumeRules& rules) {
  return std::any_of(rules.areas.begin(), rules.areas.end(),
                     [&](const MountArea& a) { return inArea(mountPoint, a); });
}

}  // namespace

const VolumeRules& MacVolumeRules() {
  static const VolumeRules rules{"Macintosh HD", {{"/Volumes/", {}}}};
  return rules;
}

const VolumeRules& LinuxVolumeRules() {
  static const VolumeRules rules{
      "Computer",
      {{"/mnt/", {1}}, {"/media/", {1, 2}}, {"/run/media/", {2}}},
      // What Linux reports for network file systems: kernel clients (NFS 4 and SMB report their
      // own names, cluster file systems theirs) and FUSE mounts of network tools.
      {"nfs4",          "smb3",        "smb2",         "ceph",           "glusterfs",
       "lustre",        "davfs",       "afs",          "coda",           "ncpfs",
       "orangefs",      "beegfs",      "gpfs",         "fuse.ceph-fuse", "fuse.glusterfs",
       "fuse.davfs",    "fuse.s3fs",   "fuse.gcsfuse", "fuse.goofys",    "fuse.curlftpfs",
       "fuse.smbnetfs", "fuse.juicefs"},
  };
  return rules;
}

bool isNetworkOrCloudFS(std::string_view fsType) {
  std::string lower = LowerCase(fsType);
  return std::find(kNetworkFileSystems.begin(), kNetworkFileSystems.end(), lower) !=
         kNetworkFileSystems.end();
}

bool isNetworkFileSystem(std::string_view fsType, const VolumeRules& rules) {
  if (isNetworkOrCloudFS(fsType)) return true;
  std::string lower = LowerCase(fsType);
  return std::find(rules.networkTypes.begin(), rules.networkTypes.end(), lower) !=
         rules.networkTypes.end();
}

bool isLocalDrive(const MountEntry& entry, const VolumeRules& rules) {
  return entry.mountPoint == "/" || inAnyArea(entry.mountPoint, rules);
}

bool isVisibleNetworkDrive(const MountEntry& entry, const VolumeRules& rules) {
  return inAnyArea(entry.mountPoint, rules);
}

std::string friendlyName(std::string_view mountPoint, const VolumeRules& rules) {
  if (mountPoint == "/") return rules.rootName;
  bool underArea = std::any_of(rules.areas.begin(), rules.areas.end(), [&](const MountArea& a) {
    return startsWith(mountPoint, a.prefix);
  });
  if (!underArea) return std::string(mountPoint);
  std::string_view p = mountPoint;
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  size_t slash = p.rfind('/');
  return std::string(slash == std::string_view::npos || p.size() == 1 ? p : p.substr(slash + 1));
}

void computeFigures(const FsStats& stats, DriveInfo& drive) {
  const uint64_t b = stats.blockSize;
  drive.total = b * stats.totalBlocks;
  drive.free = b * stats.availBlocks;
  // A file system that reports more free blocks than it has would otherwise wrap around to an
  // absurd "used" figure of about 16 EiB.
  uint64_t usedBlocks =
      stats.totalBlocks > stats.freeBlocks ? stats.totalBlocks - stats.freeBlocks : 0;
  drive.used = b * usedBlocks;
  // Free but not available: what the file system keeps back. Never more than what used and
  // free leave of the total, so the three never add up to more than the capacity.
  uint64_t reservedBlocks =
      stats.freeBlocks > stats.availBlocks ? stats.freeBlocks - stats.availBlocks : 0;
  uint64_t left = stats.totalBlocks > usedBlocks + stats.availBlocks
                      ? stats.totalBlocks - usedBlocks - stats.availBlocks
                      : 0;
  drive.reserved = b * std::min(reservedBlocks, left);
  uint64_t known = drive.used + drive.free;
  drive.usedPercent =
      known == 0 ? 0.0 : static_cast<double>(drive.used) / static_cast<double>(known) * 100;
}

Result<std::vector<DriveInfo>> BuildDriveList(
    const MountTable& table, const VolumeRules& rules,
    const std::function<bool(const std::string&)>& isScanned) {
  auto mounts = table.Mounts();
  if (!mounts) return Error{mounts.error()};
  std::unordered_set<std::string> seen;
  std::vector<DriveInfo> local, network;
  for (const MountEntry& entry : *mounts) {
    bool isNetwork = isNetworkFileSystem(entry.fsType, rules);
    if (!isNetwork && !isLocalDrive(entry, rules)) continue;
    if (isNetwork && !isVisibleNetworkDrive(entry, rules)) continue;
    // Marked seen before the statistics are asked for: when the first entry of a mount point
    // fails, a later one of the same mount point must not stand in for it.
    if (!seen.insert(entry.mountPoint).second) continue;
    auto stats = table.Stats(entry.mountPoint);
    if (!stats) continue;
    DriveInfo drive;
    drive.path = entry.mountPoint;
    drive.name = friendlyName(entry.mountPoint, rules);
    computeFigures(*stats, drive);
    drive.fileSystem = entry.fsType;
    drive.isScanned = isScanned(entry.mountPoint);
    drive.isNetwork = isNetwork;
    (isNetwork ? network : local).push_back(std::move(drive));
  }
  local.insert(local.end(), std::make_move_iterator(network.begin()),
               std::make_move_iterator(network.end()));
  return local;
}

Result<std::vector<DriveInfo>> GetDrives(const std::function<bool(const std::string&)>& isScanned) {
  return BuildDriveList(SystemMountTable(), SystemVolumeRules(), isScanned);
}

std::string DrivesToJson(const std::vector<DriveInfo>& drives) {
  if (drives.empty()) return "null";
  JsonWriter w;
  w.BeginArray();
  for (const DriveInfo& d : drives) {
    w.BeginObject();
    w.Key("path").String(d.path);
    w.Key("name").String(d.name);
    w.Key("total").Uint(d.total);
    w.Key("used").Uint(d.used);
    w.Key("free").Uint(d.free);
    w.Key("usedPercent").Double(d.usedPercent);
    w.Key("fileSystem").String(d.fileSystem);
    w.Key("isScanned").Bool(d.isScanned);
    w.Key("isNetwork").Bool(d.isNetwork);
    w.Key("reserved").Uint(d.reserved);
    if (d.keptScanAt != 0) w.Key("keptScanAt").Int(d.keptScanAt);
    w.EndObject();
  }
  w.EndArray();
  return w.Take();
}

}  // namespace orvane
