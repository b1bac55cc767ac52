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

}  // namespace orvane
