// Small scanning tools for the texts of protocols and formats (HTTP heads, cookies, JSON,
// checksums): blanks around values and hexadecimal digits.
#pragma once

#include <string_view>

namespace orvane {

/// A space or a horizontal tab: the blanks HTTP allows around header values and list items.
constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }

/// `s` without the blanks (IsBlank) at either end.
constexpr std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

/// The value of a hexadecimal digit of either case, or -1 for any other character (negative
/// values, such as an end-of-input marker, included).
constexpr int HexDigitValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace orvane
