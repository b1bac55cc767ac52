// The used space of a volume that a scan cannot find, and what explains it.
//
// A scan adds up what the folders hold. A volume's used space also holds blocks no folder
// reaches: files deleted while a running program keeps them open (a log rotated under a
// server, a download removed while the browser writes it), folders the scan could not read,
// and snapshots. The system can tell some of these; what nothing explains is given as the rest,
// never guessed at. The rules here are portable; the platform files only read the system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

/// One open descriptor of a deleted file, as read from the system.
struct HeldOpenFile {
  std::string program;
  int64_t pid = 0;
  uint64_t device = 0;  // st_dev of the file
  uint64_t inode = 0;
  uint64_t size = 0;  // bytes on disk (allocated blocks x 512)
};

/// A snapshot the file system reports, with the bytes only it keeps.
struct VolumeSnapshot {
  std::string name;
  uint64_t size = 0;
};

/// What the page shows under "Not found by the scan".
struct UnseenSpace {
  std::string path;
  uint64_t used = 0;                   // the volume's used space, from its statistics
  uint64_t found = 0;                  // the scan's on-disk total
  uint64_t notFound = 0;               // used - found, never negative
  std::vector<HeldOpenFile> heldOpen;  // on this volume, each file once, largest first
  uint64_t heldOpenSize = 0;
  uint64_t unreadableFolders = 0;  // their sizes are unknown: a count, not bytes
  std::vector<VolumeSnapshot> snapshots;
  uint64_t rest = 0;  // notFound less what the held files and snapshots explain
};

/// Whether a /proc/PID/fd link's target names a file that was deleted: the kernel adds
/// " (deleted)" to the path of an unlinked file.
bool IsDeletedTarget(std::string_view linkTarget);

/// The program's name from the text of /proc/PID/comm: the first line, without its newline.
std::string ProgramName(std::string_view commText);

/// The files of `all` on `device`, each (device, inode) once, largest first. A file held by
/// several descriptors or programs keeps its first holder in `all`'s order.
std::vector<HeldOpenFile> HeldOpenOnDevice(const std::vector<HeldOpenFile>& all, uint64_t device);

/// The answer for a volume whose used space is `used` and whose scan found `found` bytes on
/// disk, with what the system told of it.
UnseenSpace ExplainUnseenSpace(std::string path, uint64_t used, uint64_t found,
                               std::vector<HeldOpenFile> heldOpen, uint64_t unreadableFolders,
                               std::vector<VolumeSnapshot> snapshots);

/// {"path", "used", "found", "notFound", "heldOpen": [{"program", "pid", "size"}],
///  "heldOpenSize", "unreadableFolders", "snapshots": [{"name", "size"}], "rest"}.
std::string UnseenSpaceToJson(const UnseenSpace& u);

/// Every descriptor of a deleted file held open by a process this user may look at (Linux:
/// /proc/*/fd; macOS: none yet). Processes that end while they are read are passed over.
std::vector<HeldOpenFile> ListHeldOpenDeletedFiles();

/// The snapshots the file system mounted at `mountPoint` reports (none on ext4).
std::vector<VolumeSnapshot> ListSnapshots(const std::string& mountPoint);

}  // namespace orvane
