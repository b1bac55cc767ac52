/*
 * Turns the text of a Linux mountinfo file into mount entries and narrows them to the top mount at
 * each mount point. ParseMountInfo splits a line into fields, decodes them and stores the ids;
 * TopOfStacks later uses those ids to tell which stacked mount lies above the others.
 * IsPseudoFileSystem is a separate test that neither of them calls, so entries of those types come
 * through both.
 */
#include "system/mountinfo.h"

#include <array>
#include <charconv>
#include <unordered_map>

namespace orvane {
namespace {

// Walking these would count /proc/kcore's 128 TiB, hang on /sys, or trigger automounts.
constexpr std::array<std::string_view, 20> kPseudoTypes = {
    "proc",      "sysfs",       "devtmpfs", "devpts",   "cgroup",     "cgroup2", "securityfs",
    "debugfs",   "tracefs",     "pstore",   "bpf",      "configfs",   "fusectl", "mqueue",
    "hugetlbfs", "binfmt_misc", "autofs",   "efivarfs", "rpc_pipefs", "nsfs"};

// Succeeds only when the whole text is a number. On "12x" from_chars still stores 12 in `out`
// before this answers false, which is why callers reset their fields on failure.
template <class T>
bool parseNumber(std::string_view text, T& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

bool isOctal(char c) { return c >= '0' && c <= '7'; }

// The fields are views into `line` and live no longer than its text. Runs of spaces give no empty
// fields.
std::vector<std::string_view> splitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (start <= line.size()) {
    size_t space = line.find(' ', start);
    if (space == std::string_view::npos) space = line.size();
    if (space > start) fields.push_back(line.substr(start, space - start));
    start = space + 1;
  }
  return fields;
}

}  // namespace

std::string DecodeMountField(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) &&
        isOctal(field[i + 2]) && isOctal(field[i + 3])) {
      // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a space. Decoded output is not scanned again, so
      // "\134040" ends as the literal text "\040".
      int v = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
      out += static_cast<char>(v & 0xFF);
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
  std::vector<MountEntry> entries;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);

    // Split first, decode later: a space inside a mount point is still "\040" here and cannot
    // break the field in two.
    auto fields = splitFields(line);
    // The optional fields end at a lone "-", never earlier than the seventh field.
    size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    // Since dash starts at 6, passing this test also proves that the fixed indexes 0 to 5 used
    // below exist.
    if (dash + 1 >= fields.size()) continue;  // no "-", or no type after it
    MountEntry e;
    // Numbers that do not parse stay 0 ("unknown"); the entry itself is still good.
    if (!parseNumber(fields[0], e.id) || !parseNumber(fields[1], e.parentId)) e.id = e.parentId = 0;
    if (size_t colon = fields[2].find(':'); colon != std::string_view::npos) {
      if (!parseNumber(fields[2].substr(0, colon), e.devMajor) ||
          !parseNumber(fields[2].substr(colon + 1), e.devMinor))
        e.devMajor = e.devMinor = 0;
    }
    e.mountPoint = DecodeMountField(fields[4]);
    e.options = DecodeMountField(fields[5]);
    // With one optional field the "-" is at index 7, the type at 8 and the source at 9.
    e.fsType = DecodeMountField(fields[dash + 1]);
    if (dash + 2 < fields.size()) e.device = DecodeMountField(fields[dash + 2]);
    entries.push_back(std::move(e));
  }
  return entries;
}

std::vector<MountEntry> TopOfStacks(std::vector<MountEntry> entries) {
  std::unordered_map<std::string, std::vector<size_t>> at;  // mount point -> entries, in order
  std::vector<size_t> order;                                // first entry of each mount point
  for (size_t i = 0; i < entries.size(); ++i) {
    auto& list = at[entries[i].mountPoint];
    if (list.empty()) order.push_back(i);
    list.push_back(i);
  }
  std::vector<MountEntry> out;
  out.reserve(order.size());
  for (size_t first : order) {
    const auto& list = at[entries[first].mountPoint];
    size_t top = list.back();
    // Only where every id is known, and then only if exactly one entry is nobody's parent.
    bool idsKnown = true;
    for (size_t i : list) idsKnown = idsKnown && entries[i].id != 0;
    if (idsKnown && list.size() > 1) {
      // Example: ids 20 (parent 1) and 30 (parent 20) share a mount point. 30 names 20 as its
      // parent and nobody names 30, so 30 is the top. With no such entry, or several, the last in
      // the table stays.
      size_t found = 0, count = 0;
      for (size_t i : list) {
        bool isParent = false;
        for (size_t j : list) isParent = isParent || entries[j].parentId == entries[i].id;
        if (!isParent) {
          found = i;
          ++count;
        }
      }
      if (count == 1) top = found;
    }
    // Each index is in exactly one list and each list is visited once, so no later round reads a
    // moved-out entry.
    out.push_back(std::move(entries[top]));
  }
  return out;
}

bool IsPseudoFileSystem(std::string_view fsType) {
  for (std::string_view t : kPseudoTypes)
    if (fsType == t) return true;
  return false;
}

}  // namespace orvane
