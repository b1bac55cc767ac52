// The running program's own file.
#pragma once

#include <string>

#include "base/result.h"

namespace orvane {

/// The absolute path of the running executable, symbolic links resolved
/// (/proc/self/exe on Linux, _NSGetExecutablePath on macOS).
Result<std::string> ExecutablePath();

}  // namespace orvane
