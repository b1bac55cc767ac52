// Reading a folder's entries from an open descriptor, with the entry types the system reports.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace orvane {

enum class EntryType : uint8_t { kUnknown, kDir, kSymlink, kOther };

struct DirEntry {
  uint32_t nameOffset;  // into the reader's buffer
  uint16_t nameLength;
  EntryType type;
};

/// Reads every entry of the open folder `fd` except "." and "..". Names are stored in `buffer`,
/// each followed by a NUL byte so it can be handed to the system as it is;
/// `entries` receives offsets into it (valid until the next call). Answers false when reading
/// fails; entries read before the failure are dropped.
bool ReadDirEntries(int fd, std::vector<char>& buffer, std::vector<DirEntry>& entries);

/// The devices of mounted pseudo file systems (proc, sysfs, ...) that a walk must not enter.
/// Empty where the system has none.
std::vector<uint64_t> PseudoFileSystemDevices();

/// Parses a Linux mountinfo text and answers the (major, minor) pairs of the pseudo file systems
/// it lists. Portable, so it is tested everywhere.
std::vector<std::pair<uint32_t, uint32_t>> ParsePseudoMounts(std::string_view mountinfo);

}  // namespace orvane
