// The running executable on Linux: the kernel's link to it, already absolute and resolved.
#include <errno.h>
#include <unistd.h>

#include <string>
#include <system_error>

#include "system/executable_path.h"

namespace orvane {

Result<std::string> ExecutablePath() {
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

}  // namespace orvane
