/*
 * Tests folder paths against a short list of protected folders under a home folder. The first test
 * runs the access probe and, where access is missing, fills the list in lower case. Later tests
 * reuse both results and compare plain strings.
 */
#include "scan/protection.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/path.h"
#include "base/text_case.h"
#include "scan/tree.h"

namespace orvane {
namespace {

std::string joinClean(std::string_view home, std::initializer_list<std::string_view> parts) {
  std::string p(home);
  for (auto part : parts) {
    p += '/';
    p += part;
  }
  return CleanPath(p);
}

}  // namespace

bool ProbeFullDiskAccess(std::string_view home) {
  if (home.empty()) return false;
  const std::string probes[] = {
      joinClean(home, {"Library", "Safari", "Bookmarks.plist"}),
      joinClean(home, {"Library", "Safari", "CloudTabs.db"}),
      joinClean(home, {"Library", "Cookies", "Cookies.binarycookies"}),
  };
  for (const auto& path : probes) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      close(fd);
      return true;
    }
    // A denial settles the answer, while another error, such as a missing file, says nothing about
    // access and moves on to the next probe.
    if (errno == EACCES || errno == EPERM) return false;
  }
  return false;
}

HomeFolderPolicy::HomeFolderPolicy(std::string home, bool (*probe)(std::string_view))
    : home_(std::move(home)), probe_(probe) {}

void HomeFolderPolicy::init() const {
  // Threads that arrive during the first call wait here, so access_ and lowered_ are complete
  // before IsProtected reads them without a lock.
  std::call_once(once_, [this] {
    access_ = probe_(home_);
    if (access_ || home_.empty()) return;
    for (const auto& p : {joinClean(home_, {"Desktop"}), joinClean(home_, {"Documents"}),
                          joinClean(home_, {"Downloads"}), joinClean(home_, {"Library"}),
                          joinClean(home_, {"Pictures", "Photos Library.photoslibrary"}),
                          joinClean(home_, {"Music", "Music Library.musiclibrary"})})
      lowered_.push_back(LowerCase(p));
  });
}

bool HomeFolderPolicy::IsProtected(std::string_view folderPath) const {
  init();
  if (access_ || lowered_.empty()) return false;
  std::string lower = LowerCase(folderPath);
  for (const auto& p : lowered_) {
    if (lower == p) return true;
    // The slash test keeps siblings out: with "/users/a/library" listed, "/Users/a/Library/Caches"
    // matches but "/Users/a/Library2" does not.
    if (lower.size() > p.size() && lower.starts_with(p) && lower[p.size()] == '/') return true;
  }
  return false;
}

}  // namespace orvane
