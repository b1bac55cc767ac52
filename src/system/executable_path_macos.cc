// The running executable on macOS: the path the loader was given, made absolute and resolved.
#include <errno.h>
#include <mach-o/dyld.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <system_error>

#include "system/executable_path.h"

namespace orvane {

Result<std::string> ExecutablePath() {
  uint32_t size = 1024;
  std::string given(size, '\0');
  if (_NSGetExecutablePath(given.data(), &size) != 0) {
    // The first call answered the size it needs.
    given.assign(size, '\0');
    if (_NSGetExecutablePath(given.data(), &size) != 0)
      return Error{"cannot get the executable path"};
  }
  given.resize(given.find('\0') == std::string::npos ? given.size() : given.find('\0'));
  if (given.empty()) return Error{"cannot get the executable path"};
  // realpath joins a relative path to the working directory and resolves links.
  char* resolved = realpath(given.c_str(), nullptr);
  if (resolved == nullptr) {
    return Error{"realpath " + given + ": " +
                 std::error_code(errno, std::generic_category()).message()};
  }
  std::string path(resolved);
  free(resolved);
  return path;
}

}  // namespace orvane
