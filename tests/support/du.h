// The real du as the ground truth for what a folder holds: `du -sx --block-size=1` of that
// folder alone (each file once, however many of its hard links lie beneath it), less the
// symbolic links, which a scanned tree leaves out.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace orvane::testing {

inline std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

inline uint64_t SumOfCommand(const std::string& command) {
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return UINT64_MAX;
  uint64_t sum = 0;
  unsigned long long v;
  while (std::fscanf(p, "%llu%*[^\n]", &v) == 1) sum += v;
  ::pclose(p);
  return sum;
}

/// What du says of `folder`: bytes on disk, or bytes of content when `apparent`; symbolic
/// links left out unless `withLinks`.
inline uint64_t Du(const std::string& folder, bool apparent = false, bool withLinks = false) {
  const std::string q = ShellQuote(folder);
  const uint64_t total =
      SumOfCommand(std::string("du -sx --block-size=1 ") + (apparent ? "--apparent-size " : "") +
                   q + " 2>/dev/null | cut -f1");
  if (withLinks) return total;
  const uint64_t links = SumOfCommand("find " + q + " -xdev -type l -printf " +
                                      (apparent ? "'%s\\n'" : "'%b\\n'") + " 2>/dev/null");
  return total - (apparent ? links : links * 512);
}

}  // namespace orvane::testing
