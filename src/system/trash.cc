/*
 * Works out from plain inputs which mount holds a path and where its Trash folders would be, and
 * builds the command that empties the Trash. The folder lists are assembled from strings without
 * checking that a folder exists, so callers must expect absent ones.
 */
#include "system/trash.h"

#include "base/path.h"
#include "system/process.h"

namespace orvane {
namespace {

std::string join(std::string_view top, std::string_view name) {
  std::string out(top);
  // An empty `top` also gets the slash, so an unset home yields "/.local/share/Trash", not a
  // relative path.
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

}  // namespace

std::string MountPointOf(std::string_view path, const std::vector<MountEntry>& mounts) {
  std::string best = "/";
  for (const MountEntry& m : mounts) {
    const std::string top = CleanPath(m.mountPoint);
    // Only a strictly longer match replaces `best`, so table order does not matter: for
    // "/media/usb/a", "/media/usb" beats "/media" either way round.
    if (top.size() > best.size() && IsWithin(path, top)) best = top;
  }
  return best;
}

namespace on_linux {

std::vector<std::string> TrashFolders(const TrashPlace& place) {
  std::vector<std::string> out;
  const bool xdgUsable = !place.xdgDataHome.empty() && place.xdgDataHome.front() == '/';
  const std::string dataHome = xdgUsable ? place.xdgDataHome : join(place.home, ".local/share");
  out.push_back(CleanPath(join(dataHome, "Trash")));
  // Unlike the macOS rules, "/" is not skipped: uid 1000 adds "/.Trash/1000" and "/.Trash-1000".
  if (!place.volumeTop.empty()) {
    const std::string uid = std::to_string(place.uid);
    out.push_back(CleanPath(join(place.volumeTop, ".Trash/" + uid)));
    out.push_back(CleanPath(join(place.volumeTop, ".Trash-" + uid)));
  }
  return out;
}

std::vector<std::string> EmptyTrashCommand() { return {"gio", "trash", "--empty"}; }

// gio says why it could not empty the Trash on its standard error.
Result<void> emptyTrash() { return RunProcessExplained(EmptyTrashCommand()); }

}  // namespace on_linux

namespace on_macos {

std::vector<std::string> TrashFolders(const TrashPlace& place) {
  std::vector<std::string> out{CleanPath(join(place.home, ".Trash"))};
  // The start-up volume's entries use the home Trash alone.
  if (!place.volumeTop.empty() && CleanPath(place.volumeTop) != "/")
    out.push_back(CleanPath(join(place.volumeTop, ".Trashes/" + std::to_string(place.uid))));
  return out;
}

std::vector<std::string> EmptyTrashCommand() {
  return {"osascript", "-e", "tell application \"Finder\" to empty trash"};
}

// osascript passes on Finder's own words for a refusal.
Result<void> emptyTrash() { return RunProcessExplained(EmptyTrashCommand()); }

}  // namespace on_macos

}  // namespace orvane
