/*
 * Picks out of a mount table, one mount per line, the device numbers of the mounts whose type is
 * in a fixed list of kernel types. It works on views of the caller's text and returns only number
 * pairs, in table order with repeats kept. A line that lacks a field it needs is skipped, so one
 * odd line does not lose the rest.
 */
#include <array>
#include <charconv>
#include <string_view>

#include "platform/dir_reader.h"

namespace orvane {

// Kernel file systems whose files are not disk space: walking them would count /proc/kcore's
// 128 TiB or hang on /sys.
constexpr std::array<std::string_view, 20> kPseudoTypes = {
    "proc",      "sysfs",       "devtmpfs", "devpts",   "cgroup",     "cgroup2", "securityfs",
    "debugfs",   "tracefs",     "pstore",   "bpf",      "configfs",   "fusectl", "mqueue",
    "hugetlbfs", "binfmt_misc", "autofs",   "efivarfs", "rpc_pipefs", "nsfs"};

std::vector<std::pair<uint32_t, uint32_t>> ParsePseudoMounts(std::string_view text) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    // "id parent major:minor root mountpoint options [optional...] - fstype source super"
    size_t dash = line.find(" - ");
    if (dash == std::string_view::npos) continue;
    // The number of optional fields before the dash varies, so the type is found from the dash and
    // not by counting from the left.
    std::string_view tail = line.substr(dash + 3);
    std::string_view fstype = tail.substr(0, tail.find(' '));
    bool pseudo = false;
    for (auto t : kPseudoTypes) pseudo |= fstype == t;
    if (!pseudo) continue;
    // For "23 28 0:22 / /proc rw - proc proc rw" the spaces are at 2, 5 and 10, so `dev` is "0:22"
    // and the pair is (0, 22).
    size_t f1 = line.find(' ');
    if (f1 == std::string_view::npos) continue;
    size_t f2 = line.find(' ', f1 + 1);
    if (f2 == std::string_view::npos) continue;
    size_t f3 = line.find(' ', f2 + 1);
    std::string_view dev = line.substr(f2 + 1, f3 - f2 - 1);
    size_t colon = dev.find(':');
    if (colon == std::string_view::npos) continue;
    uint32_t major = 0, minor = 0;
    if (std::from_chars(dev.data(), dev.data() + colon, major).ec != std::errc() ||
        std::from_chars(dev.data() + colon + 1, dev.data() + dev.size(), minor).ec != std::errc())
      continue;
    out.emplace_back(major, minor);
  }
  return out;
}

}  // namespace orvane
