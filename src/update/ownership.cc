/*
 * Decides from an executable's path and its folder's permissions whether the package manager keeps
 * it current.
 */
#include "update/ownership.h"

#include <fcntl.h>
#include <unistd.h>

namespace orvane {
namespace {

bool under(std::string_view path, std::string_view folder) {
  // The slash test keeps "/usrlocal/app" from counting as under "/usr"; comparing the sizes first
  // keeps the index in range.
  return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

}  // namespace

bool FolderWritableByUser(const std::string& folder) {
  // Effective ids: a set-user-id program acts as its owner, and so would its update.
  return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool OwnedByPackageManager(std::string_view executable,
                           const std::function<bool(const std::string& folder)>& folderWritable) {
  if (under(executable, "/usr") || under(executable, "/opt")) return true;
  size_t slash = executable.rfind('/');
  // "/home/u/app" gives "/home/u", "/app" gives "/", and a bare "app" gives ".".
  std::string folder(slash == std::string_view::npos ? std::string_view(".")
                     : slash == 0                    ? std::string_view("/")
                                                     : executable.substr(0, slash));
  return !folderWritable(folder);
}

}  // namespace orvane
