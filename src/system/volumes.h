// The volume list: which mounted file systems the page offers for scanning, with their figures.
//
// The rules are portable and take the platform's differences as data (VolumeRules), and the
// mount table is an interface, so both platforms' lists are tested here on a fake table.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace orvane {

/// One volume row sent to the page; the JSON keys are the field names, in this order.
struct DriveInfo {
  std::string path;  // the mount point exactly as the mount table reports it
  std::string name;
  uint64_t total = 0;
  uint64_t used = 0;
  uint64_t free = 0;
  double usedPercent = 0;
  std::string fileSystem;  // as reported, not lower-cased
  bool isScanned = false;
  bool isNetwork = false;
  // Free blocks kept from unprivileged users (the root reservation): with used and free it
  // adds up to the capacity, so the card's figures account for every byte.
  uint64_t reserved = 0;
  // When the newest kept scan of this path finished (Unix seconds); 0: none, and left out.
  int64_t keptScanAt = 0;
};

/// The JSON array of `drives`, or "null" for an empty list (the page treats null as empty).
std::string DrivesToJson(const std::vector<DriveInfo>& drives);

/// One mounted file system as the mount table gives it.
struct MountEntry {
  std::string device;
  std::string mountPoint;
  std::string fsType;
  std::string options;
  // Linux's mountinfo only (0 elsewhere): the mount's id and its parent's, which tell which of
  // several mounts on one mount point is on top, and the device number of its file system.
  uint64_t id = 0;
  uint64_t parentId = 0;
  uint32_t devMajor = 0;
  uint32_t devMinor = 0;
};

/// The statistics of one file system, in blocks of `blockSize` bytes.
struct FsStats {
  uint64_t blockSize = 0;
  uint64_t totalBlocks = 0;
  uint64_t freeBlocks = 0;
  uint64_t availBlocks = 0;  // free blocks that unprivileged users may use
};

/// Where the program meets the system's mount table.
class MountTable {
 public:
  virtual ~MountTable() = default;
  /// Every mounted file system, in the system's order, unfiltered.
  virtual Result<std::vector<MountEntry>> Mounts() const = 0;
  /// The statistics of the file system mounted at `mountPoint`.
  virtual Result<FsStats> Stats(const std::string& mountPoint) const = 0;
};

/// A place under which mounted volumes are listed. `levels` are the allowed numbers of path
/// elements below `prefix`; empty means any mount point that begins with `prefix` (bytes).
struct MountArea {
  std::string prefix;
  std::vector<int> levels;
};

/// What differs between platforms in the volume list.
struct VolumeRules {
  std::string rootName;          // display name of "/"
  std::vector<MountArea> areas;  // where volumes other than "/" are listed
  /// Network file system types this platform reports beyond the portable names, lower-case.
  std::vector<std::string_view> networkTypes;
};

/// "/" as "Macintosh HD" and every mount point that begins with "/Volumes/".
const VolumeRules& MacVolumeRules();
/// "/" as "Computer", and mount points one level under /mnt/ or /media/, two under /media/
/// (per-user folders) and two under /run/media/ (/run/media/USER/LABEL, where udisks mounts).
const VolumeRules& LinuxVolumeRules();

/// The type name, lower-cased, is one of the network and cloud file systems.
bool isNetworkOrCloudFS(std::string_view fsType);
/// A network file system on this platform: one of the portable names or of the rules' own.
bool isNetworkFileSystem(std::string_view fsType, const VolumeRules& rules);
/// A local file system is listed at "/" and inside the platform's areas.
bool isLocalDrive(const MountEntry& entry, const VolumeRules& rules);
/// A network file system is listed inside the platform's areas only.
bool isVisibleNetworkDrive(const MountEntry& entry, const VolumeRules& rules);
/// The root's name for "/", the last path element inside an area, else the mount point.
std::string friendlyName(std::string_view mountPoint, const VolumeRules& rules);

/// Total, used, free, reserved and percentage from the statistics, in unsigned 64-bit
/// arithmetic. Used + free + reserved is the total whenever the statistics are consistent.
void computeFigures(const FsStats& stats, DriveInfo& drive);

/// The volume list from `table`: local volumes, then network ones, each in mount-table order,
/// one row per mount point (the first entry's). Fails only when the table cannot be read.
Result<std::vector<DriveInfo>> BuildDriveList(
    const MountTable& table, const VolumeRules& rules,
    const std::function<bool(const std::string&)>& isScanned);

/// This system's mount table (/proc/self/mountinfo on Linux, getfsstat on macOS).
const MountTable& SystemMountTable();
/// This platform's rules.
const VolumeRules& SystemVolumeRules();

/// The devices (st_dev) of this machine's mounted kernel pseudo file systems and automount
/// points, which a scan lists but never enters. Empty where the system has none (macOS).
std::vector<uint64_t> PseudoFileSystemDevices();

/// The folders whose volumes a scan of `root` treats as its own, on `platform` ("darwin",
/// "linux"): on macOS the system volume "/" is joined by the data volume through firmlinks
/// (/Users, /Applications, ...), so a scan of "/" walks the data volume too, each folder once
/// (the walk's visited set meets /System/Volumes/Data's folders again through the firmlinks).
/// Empty elsewhere.
std::vector<std::string> JoinedVolumePaths(std::string_view root, std::string_view platform);
/// The devices of those folders on this machine.
std::vector<uint64_t> JoinedVolumeDevices(const std::string& root);

/// The volume list of this machine. `isScanned` answers whether a finished scan of a mount
/// point is held; it is asked once for each listed volume.
Result<std::vector<DriveInfo>> GetDrives(const std::function<bool(const std::string&)>& isScanned);

}  // namespace orvane
