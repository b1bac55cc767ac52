// Lower-casing of texts that come from the system (type names, language codes).
#pragma once

#include <string>
#include <string_view>

namespace orvane {

/// `text` with every character mapped to its Unicode lower case (the C library's UTF-8 tables;
/// ASCII only where the system has none). Bytes that are not valid UTF-8 pass unchanged.
std::string LowerCase(std::string_view text);

}  // namespace orvane
