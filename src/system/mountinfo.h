// The Linux mount table's text format (/proc/self/mountinfo), parsed portably so it is tested
// on any machine.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "system/volumes.h"

namespace orvane {

/// Decodes the kernel's octal escapes in one field (\040 space, \011 tab, \012 newline,
/// \134 backslash, or any other \ooo); a backslash not followed by three octal digits stays.
std::string DecodeMountField(std::string_view field);

/// The entries of a mountinfo text, in its order. Each line is
///   id parent major:minor root MOUNTPOINT OPTIONS [optional fields...] - TYPE SOURCE super-options
/// Lines that do not have this shape are skipped.
std::vector<MountEntry> ParseMountInfo(std::string_view text);

/// One entry per mount point, at the place of its first entry: when several mounts stack on
/// one mount point, the top one, which hides the others (the one no other entry there names
/// as its parent; the last in the table when the ids do not tell).
std::vector<MountEntry> TopOfStacks(std::vector<MountEntry> entries);

/// Kernel file systems whose files are not disk space (proc, sysfs, ...), and autofs, whose
/// mount points mount something else when opened.
bool IsPseudoFileSystem(std::string_view fsType);

}  // namespace orvane

namespace orvane {

/// The Linux mount table: a mountinfo file (normally /proc/self/mountinfo) and statfs. Mounts
/// gives the top of each stack of mounts. Implemented on Linux only.
class MountInfoTable : public MountTable {
 public:
  explicit MountInfoTable(std::string path = "/proc/self/mountinfo") : path_(std::move(path)) {}
  Result<std::vector<MountEntry>> Mounts() const override;
  Result<FsStats> Stats(const std::string& mountPoint) const override;
  /// Every entry, stacked ones included.
  Result<std::vector<MountEntry>> AllMounts() const;

 private:
  std::string path_;
};

}  // namespace orvane
