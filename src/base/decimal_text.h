// Whole numbers written into a text in decimal, where they are needed, with no string of their
// own: the encoders write millions of them.
#pragma once

#include <charconv>
#include <concepts>
#include <string>

namespace orvane {

template <std::integral T>
requires(!std::same_as<T, bool>) void AppendDecimal(std::string& out, T value) {
  char buf[24];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

}  // namespace orvane
