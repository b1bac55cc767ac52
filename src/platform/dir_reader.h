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

/// An entry read together with its status, for readers that get both in one call per batch of
/// entries (macOS: getattrlistbulk) instead of a status query per entry.
struct DirEntryWithStatus {
  uint32_t nameOffset;  // into the reader's buffer, NUL-terminated there
  uint16_t nameLength;
  EntryType type;
  /// Whether every field below was reported; when false only the name and type are known and
  /// the entry needs a status query of its own (or is left out, as one whose status failed).
  bool complete = false;
  // A folder reports its device, inode and time only; its link count and sizes stay 0.
  uint32_t linkCount = 0;
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t modTime = 0;     // seconds since 1970
  uint64_t size = 0;       // the apparent length
  uint64_t allocated = 0;  // bytes on disk
};

/// Reads every entry of the open folder `fd` except "." and "..". Names are stored in `buffer`,
/// each followed by a NUL byte so it can be handed to the system as it is;
/// `entries` receives offsets into it (valid until the next call). Answers false when reading
/// fails; entries read before the failure are dropped.
bool ReadDirEntries(int fd, std::vector<char>& buffer, std::vector<DirEntry>& entries);

/// Whether ReadDirEntriesWithStatus answers each batch of names with their status in the same
/// call (macOS), so a walk asks it rather than make a status query per entry.
#ifdef __APPLE__
inline constexpr bool kReaderGivesStatus = true;
#else
inline constexpr bool kReaderGivesStatus = false;
#endif

/// Like ReadDirEntries, with each entry's status: on macOS from the directory reader's batches
/// themselves, elsewhere from one status query (not following links) per entry. Symbolic links
/// and entries whose status failed come with `complete` false.
bool ReadDirEntriesWithStatus(int fd, std::vector<char>& buffer,
                              std::vector<DirEntryWithStatus>& entries);

}  // namespace orvane
