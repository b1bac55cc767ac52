// What the actions on the disk check before they hand a path to the system's tools: that the
// path still leads where the scan went. (That a move to the Trash carries no other volume with
// it is checked beside the move, in app_space.cc.)
//
// The tree keeps no inode per folder (a node is 24 bytes, and a scan holds tens of millions),
// so the check is made with descriptors: from the scanned root, whose device and inode the
// scan recorded, each folder on the way is opened by its name relative to the one before,
// without following a symbolic link, and must lie on the root's volume. A folder replaced by a
// link, or a volume mounted over one, is refused; so is an entry whose kind changed. The tools
// (gio, xdg-open) take a path, not a descriptor, so the path is handed over right after the
// check: what is refused is what changed since the scan, not a race within that instant.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "app/app.h"
#include "base/folder_path.h"
#include "base/path.h"
#include "scan/tree.h"
#include "system/volumes.h"

namespace orvane {

Result<void> App::checkUnchangedSinceScan(const CheckedPath& checked) {
  const std::string& path = checked.str();
  const std::string root = scanner_->findDriveRoot(path);
  if (root.empty()) return Ok();  // in no scanned tree: there is nothing the scan saw to compare
  auto changed = [&](const std::string& why) {
    return Error{path + " is not what the scan saw: " + why};
  };
  if (path == root) {
    auto fd = scanner_->OpenScannedFolder(root, root, true);
    return fd ? Ok() : Result<void>(changed(fd.error()));
  }
  const std::string name = checked.Name();
  auto folder = scanner_->OpenScannedFolder(root, checked.Parent().str(), true);
  if (!folder) return changed(folder.error());
  struct stat st, above;
  if (::fstat(folder->get(), &above) != 0 ||
      ::fstatat(folder->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return Error{path + ": " + std::strerror(errno)};
  if (S_ISLNK(st.st_mode)) return changed(name + " is now a symbolic link");
  // A mount point the scan listed as another volume (never walked) is still one.
  bool otherVolume = false;
  if (auto tree = scanner_->CachedTree(root)) {
    const NodeId id = tree->find(path);
    if (id != kNoNode && tree->isDir(tree->node(id)) != S_ISDIR(st.st_mode))
      return changed(S_ISDIR(st.st_mode) ? name + " is now a folder" : name + " is now a file");
    otherVolume = id != kNoNode && tree->isOtherVolume(id);
  }
  if (S_ISDIR(st.st_mode) && st.st_dev != above.st_dev && !otherVolume)
    return changed(name + " is now another volume's mount point");
  return Ok();
}

}  // namespace orvane
