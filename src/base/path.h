// Lexical path tools: no file-system access, so a path is the same text everywhere it is used.
#pragma once

#include <string>
#include <string_view>

namespace orvane {

/// Lexical clean of a path, as Go's path.Clean: no doubled "/", no "." or "..", no trailing "/"
/// unless the result is "/"; "" gives ".".
std::string CleanPath(std::string_view path);

/// The last element of a path, trailing separators ignored; "/" for the file-system root.
std::string BaseName(std::string_view path);

}  // namespace orvane
