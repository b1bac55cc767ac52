// The App's Trash and the space the tree does not show as the disk does: a move to the Trash
// (its checks, the move, the entry leaving the trees), the Trash, which keeps the bytes of what
// was moved to it, and the used space a scan of a whole volume did not find.
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/app.h"
#include "base/json_text.h"
#include "base/path.h"
#include "scan/tree.h"
#include "system/desktop_actions.h"
#include "system/desktop_commands.h"
#include "system/trash.h"
#include "system/unseen_space.h"
#include "system/volumes.h"

namespace orvane {
namespace {

std::vector<MountEntry> mounts() {
  auto all = SystemMountTable().Mounts();
  return all ? std::move(*all) : std::vector<MountEntry>{};
}

bool isFolder(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

/// The folders whose entries are the Trash's items: the freedesktop Trash keeps them in files/
/// with their records in info/ (and half-deleted ones in expunged/); Finder's Trash holds them
/// itself.
std::vector<std::string> itemFolders(const Scanner& scanner, const std::string& trash) {
  const std::string files = trash + "/files";
  if (!scanner.GetFolderContents(files)) return {trash};
  return {files, trash + "/info", trash + "/expunged"};
}

}  // namespace

std::vector<std::string> App::trashFoldersInTrees(const std::vector<std::string>& tops) {
  std::vector<std::string> found;
  for (const std::string& top : tops) {
    for (const std::string& folder : TrashFoldersFor(top)) {
      if (std::find(found.begin(), found.end(), folder) != found.end()) continue;
      if (scanner_->GetFolderContents(folder)) found.push_back(folder);
    }
  }
  return found;
}

void App::TrashContents::Add(TrashEntry entry) {
  size += entry.size;
  apparentSize += entry.apparentSize;
  if (entry.item) ++items;
  entries.push_back(std::move(entry));
}

App::TrashContents App::trashContents(const std::vector<std::string>& trashes) {
  TrashContents held;
  for (const std::string& trash : trashes) {
    if (held.folder.empty()) held.folder = trash;
    for (const std::string& folder : itemFolders(*scanner_, trash)) {
      auto contents = scanner_->GetFolderContents(folder);
      if (!contents) continue;
      const bool items = folder == trash || folder.ends_with("/files");
      for (const FolderEntry& e : contents->entries)
        held.Add({e.path, e.size, e.apparentSize, items});
    }
  }
  return held;
}

Result<void> App::MoveToTrash(const std::string& requested) {
  auto path = CheckedPath::Check(requested);
  if (!path) return Error{path.error()};
  if (auto ok = checkTrashTarget(*path); !ok) return ok;
  if (auto ok = checkDiskAction(*path); !ok) return ok;
  if (auto ok = checkUnchangedSinceScan(*path); !ok) return ok;
  if (auto moved = desktop_->MoveToTrash(*path); !moved) return moved;
  // The entry is gone from the disk: it leaves the cached trees at once, with its size.
  scanner_->RemoveEntry(path->str());
  keepTrashBytes(path->str());
  return Ok();
}

Result<void> App::checkTrashTarget(const CheckedPath& checked) {
  // A whole volume or the root is never what "move to Trash" on a row can mean.
  const std::string& path = checked.str();
  if (checked.IsRoot()) return Error{"cannot move the file-system root to the Trash"};
  auto mounts = SystemMountTable().Mounts();
  if (!mounts) return Error{"cannot move " + path + " to the Trash: " + mounts.error()};
  const std::string below = path + "/";
  for (const auto& m : *mounts) {
    if (m.mountPoint.empty()) continue;
    const std::string point = CleanPath(m.mountPoint);
    if (point == path) return Error{"cannot move a volume to the Trash: " + path};
    if (point.starts_with(below))
      return Error{"cannot move " + path + " to the Trash: it holds the volume mounted at " +
                   point};
  }
  return Ok();
}

void App::keepTrashBytes(const std::string& movedPath) {
  const std::string root = scanner_->findDriveRoot(movedPath);
  if (root.empty()) return;
  for (const std::string& trash : TrashFoldersFor(MountPointOf(movedPath, mounts()))) {
    if (!IsWithin(trash, root) || !isFolder(trash)) continue;
    // The deepest folder of the tree on the way to the Trash folder: the Trash itself, or the
    // folder it was just made in by the first move to it.
    std::string at = trash;
    while (at != root && !scanner_->GetFolderContents(at)) at = ParentPath(at);
    // A refusal (a scan is running) leaves the tree short of the Trash's bytes until the next
    // scan; the move itself has succeeded.
    (void)scanner_->RescanFolder(scanContext(), at);
  }
}

std::string App::trashJson(const TrashContents& held) {
  JsonWriter w;
  w.BeginObject();
  w.Key("path").String(held.folder);
  w.Key("size").Uint(held.size);
  w.Key("apparentSize").Uint(held.apparentSize);
  w.Key("items").Uint(held.items);
  w.EndObject();
  return w.Take();
}

Result<RawJson> App::GetTrashInfo(const std::string& path) {
  if (path.empty() || path.front() != '/') return Error{"not an absolute path: " + path};
  const std::string clean = CleanPath(path);
  return RawJson{trashJson(trashContents(trashFoldersInTrees({MountPointOf(clean, mounts())})))};
}

void App::AskToEmptyTrash() { context().Emit("trash:empty", "[]"); }

Result<RawJson> App::EmptyTrash() {
  // Every volume's Trash that some tree holds: gio and Finder empty them all at once.
  std::vector<std::string> tops{"/"};
  for (const MountEntry& m : mounts()) tops.push_back(CleanPath(m.mountPoint));
  const TrashContents held = trashContents(trashFoldersInTrees(tops));
  if (auto emptied = desktop_->EmptyTrash(); !emptied) return Error{emptied.error()};
  // What left the disk leaves every tree that holds it, with its size. The tool's word is not
  // taken for it: gio answers success without emptying anything when the desktop's Trash
  // service is not running.
  TrashContents gone{.folder = held.folder};
  size_t left = 0;
  for (const TrashEntry& entry : held.entries) {
    struct stat st;
    if (::lstat(entry.path.c_str(), &st) == 0) {
      ++left;
      continue;
    }
    scanner_->RemoveEntry(entry.path);
    gone.Add(entry);
  }
  if (left > 0 && gone.entries.empty())
    return Error{"the Trash was not emptied: the desktop's Trash service removed nothing"};
  return RawJson{trashJson(gone)};
}

Result<RawJson> App::GetUnseenSpace(const std::string& path) {
  if (path.empty() || path.front() != '/') return Error{"not an absolute path: " + path};
  const std::string root = CleanPath(path);
  // Read again right now (a rescan, or the first move to a new Trash folder): nothing to tell
  // until that scan's listing comes, after which the page asks again.
  if (scanner_->IsDriveScanning(root)) return RawJson{"null"};
  if (!scanner_->IsDriveScanned(root) || scanner_->IsDrivePartial(root))
    return Error{"no finished scan of " + root};
  if (MountPointOf(root, mounts()) != root) return Error{root + " is not a whole volume"};
  auto listing = scanner_->GetFolderContents(root);
  if (!listing) return Error{listing.error()};
  auto stats = SystemMountTable().Stats(root);
  if (!stats) return Error{stats.error()};
  struct stat st;
  if (::stat(root.c_str(), &st) != 0) return Error{"cannot read " + root};
  DriveInfo figures;
  computeFigures(*stats, figures);
  auto tree = scanner_->CachedTree(root);
  const uint64_t unreadable = tree ? tree->unreadableCount() : 0;
  auto answer = ExplainUnseenSpace(root, figures.used, listing->totalSize,
                                   HeldOpenOnDevice(ListHeldOpenDeletedFiles(), st.st_dev),
                                   unreadable, ListSnapshots(root));
  return RawJson{UnseenSpaceToJson(answer)};
}

}  // namespace orvane
