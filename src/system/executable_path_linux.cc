// The running executable on Linux: the kernel's link to it, already absolute and resolved, read
// once when the program starts.
#include <errno.h>
#include <unistd.h>

#include <string>
#include <system_error>

#include "system/executable_path.h"

namespace orvane {
namespace {

Result<std::string> readExeLink() {
  std::string buf(256, '\0');
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) {
      return Error{"readlink /proc/self/exe: " +
                   std::error_code(errno, std::generic_category()).message()};
    }
    // readlink truncates silently; a result that fills the buffer may have been cut.
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

// Read before main. Later the link follows the file, not the name: once an update has moved
// the running file to ".NAME.old" and deleted it, it reads "/dir/.NAME.old (deleted)", and a
// restart from that fails.
const Result<std::string> kAtStart = readExeLink();

}  // namespace

Result<std::string> ExecutablePath() { return kAtStart; }

}  // namespace orvane
