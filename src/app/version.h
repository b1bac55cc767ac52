// The program's version, fixed when it is built.
#pragma once

#include <string_view>

namespace orvane {

/// The version the program reports and compares updates against ("1.8.0" in this release).
inline constexpr std::string_view AppVersion = ORVANE_APP_VERSION;

}  // namespace orvane
