// Ordering of published version texts against the program's own.
#pragma once

#include <string_view>

namespace orvane {

/// 1 when `a` is newer than `b`, -1 when older, 0 when they count as equal.
///
/// Only the first three dot-separated components are compared, each read the way scanf's "%d"
/// reads: leading blanks skipped, an optional sign, the longest run of digits, anything after it
/// ignored. A component without digits, out of 64-bit range or missing counts as 0. One leading
/// lower-case "v" is dropped first, so "v1.9.0" and "1.9.0" are the same version, while a
/// capital "V" makes the first component unreadable ("V2.0.0" reads as 0.0.0).
int compareVersions(std::string_view a, std::string_view b);

}  // namespace orvane
