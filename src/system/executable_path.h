// The running program's own file.
#pragma once

#include <string>

#include "base/result.h"

namespace orvane {

/// The absolute path of the running executable, symbolic links resolved, under the name it was
/// started from (/proc/self/exe read at start on Linux, _NSGetExecutablePath on macOS). A
/// self-update that renames the running file away does not change the answer.
Result<std::string> ExecutablePath();

}  // namespace orvane
