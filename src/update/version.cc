#include "update/version.h"

#include <array>
#include <cstdint>
#include <limits>

namespace orvane {
namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One component read as "%d" reads it; 0 for anything it would reject.
int64_t componentValue(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && isBlank(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  size_t digitsStart = i;
  // Accumulate as a negative number so INT64_MIN, whose magnitude has no positive twin, fits.
  int64_t value = 0;
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    int digit = s[i] - '0';
    if (value < (kMin + digit) / 10) return 0;  // out of range: the whole reading fails
    value = value * 10 - digit;
  }
  if (i == digitsStart) return 0;
  if (negative) return value;
  if (value == kMin) return 0;
  return -value;
}

// The first three components; absent ones stay 0.
std::array<int64_t, 3> leadingComponents(std::string_view v) {
  if (!v.empty() && v.front() == 'v') v.remove_prefix(1);
  std::array<int64_t, 3> out{};
  for (size_t n = 0; n < out.size(); ++n) {
    size_t dot = v.find('.');
    out[n] = componentValue(v.substr(0, dot));
    if (dot == std::string_view::npos) break;
    v.remove_prefix(dot + 1);
  }
  return out;
}

}  // namespace

int compareVersions(std::string_view a, std::string_view b) {
  auto x = leadingComponents(a);
  auto y = leadingComponents(b);
  for (size_t n = 0; n < x.size(); ++n) {
    if (x[n] > y[n]) return 1;
    if (x[n] < y[n]) return -1;
  }
  return 0;
}

}  // namespace orvane
