// The answer buffer of macOS's batched directory reader (getattrlistbulk), parsed by our own code
// from the documented format so it can be tested on any system. Only dir_reader_macos.cc makes
// the call; it checks at compile time that the constants below are the system's.
//
// What this relies on, from the manual pages getattrlist(2) and getattrlistbulk(2):
// - A batch holds one group per entry, one after another; each group starts with a uint32_t that
//   holds the group's whole length, itself included, and the next group starts that many bytes
//   further on. The call answers how many groups it wrote.
// - In a group the attributes follow the length in a fixed order: the common ones in the order
//   the manual lists them, then the directory ones, then the file ones. Each is 4-byte aligned,
//   64-bit values included, so they are read here byte by byte, never through a cast pointer.
// - ATTR_CMN_RETURNED_ATTRS, an attribute_set_t (five uint32_t bit sets: common, volume,
//   directory, file, fork), always comes first and says which of the requested attributes were
//   returned; the ones not returned take no room. ATTR_CMN_ERROR (a uint32_t, non-zero when that
//   entry failed) comes right after it.
// - ATTR_CMN_NAME is an attrreference_t: an int32_t offset from the reference itself to the
//   name, and a uint32_t length of the name with its terminating NUL.
// - The order of what we ask for: RETURNED_ATTRS, ERROR, NAME, DEVID (a dev_t, 32-bit signed),
//   OBJTYPE (a uint32_t vnode type), MODTIME (a timespec: 64-bit seconds and nanoseconds),
//   FILEID (a uint64_t, the inode); then ATTR_FILE_LINKCOUNT (uint32_t), ATTR_FILE_TOTALSIZE and
//   ATTR_FILE_ALLOCSIZE (off_t, 64-bit). File attributes are never returned for a folder.
// The kernel writes the buffer, but it is parsed as if hostile: no length, offset or count in it
// can make the parser read outside the bytes it was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/dir_reader.h"

namespace orvane {

// Bits of the attribute sets (the system's ABI values).
inline constexpr uint32_t kAttrCmnName = 0x00000001;
inline constexpr uint32_t kAttrCmnDevId = 0x00000002;
inline constexpr uint32_t kAttrCmnObjType = 0x00000008;
inline constexpr uint32_t kAttrCmnModTime = 0x00000400;
inline constexpr uint32_t kAttrCmnFileId = 0x02000000;
inline constexpr uint32_t kAttrCmnError = 0x20000000;
inline constexpr uint32_t kAttrCmnReturnedAttrs = 0x80000000;
inline constexpr uint32_t kAttrFileLinkCount = 0x00000001;
inline constexpr uint32_t kAttrFileTotalSize = 0x00000002;
inline constexpr uint32_t kAttrFileAllocSize = 0x00000004;

// What the reader asks for, in every batch.
inline constexpr uint32_t kBatchCommonAttrs = kAttrCmnReturnedAttrs | kAttrCmnError | kAttrCmnName |
                                              kAttrCmnDevId | kAttrCmnObjType | kAttrCmnModTime |
                                              kAttrCmnFileId;
inline constexpr uint32_t kBatchFileAttrs =
    kAttrFileLinkCount | kAttrFileTotalSize | kAttrFileAllocSize;

// Object types (the system's enum vtype) that the walker tells apart.
inline constexpr uint32_t kObjTypeRegular = 1;
inline constexpr uint32_t kObjTypeDir = 2;
inline constexpr uint32_t kObjTypeSymlink = 5;

/// Parses the `count` groups a batched read wrote to `buf` (of `size` bytes, the buffer handed
/// to the call), appending each entry to `entries` and its name, NUL-terminated, to `names`.
/// An entry that reports an error or no name, or is "." or "..", is left out; one whose status
/// came incomplete is kept with `complete` false. Answers false, keeping what was appended before
/// the fault, when the buffer does not hold `count` well-formed groups: a group whose length runs
/// past the buffer or is too short for the attributes it says it holds, a name that lies outside
/// its group, an attribute returned that was not asked for.
bool ParseAttrBatch(const char* buf, size_t size, int count, std::vector<char>& names,
                    std::vector<DirEntryWithStatus>& entries);

}  // namespace orvane
