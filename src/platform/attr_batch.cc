/*
 * Turns one batch buffer of variable-length groups into directory entries, with their names packed
 * into a shared byte vector. The outer loop checks each group's length against the bytes left,
 * then hands that slice to a group parser whose reader cannot step past its end. Fields carry no
 * tags, so they must be read in exactly the order the returned bit sets imply. Output is appended,
 * never cleared, and the caller empties both vectors before its first batch.
 */
#include "platform/attr_batch.h"

#include <cstring>
#include <limits>
#include <string_view>

namespace orvane {
namespace {

constexpr size_t kSetBytes = 5 * sizeof(uint32_t);  // attribute_set_t
constexpr size_t kReferenceBytes = 8;               // attrreference_t
constexpr size_t kTimespecBytes = 16;               // 64-bit seconds, 64-bit nanoseconds

// Reads fixed-size fields from one group, front to back, and never past its end.
class GroupReader {
 public:
  GroupReader(const char* begin, const char* end) : pos_(begin), end_(end) {}

  const char* pos() const { return pos_; }

  // T may be an array: uint32_t[5] is deduced whole, so one call copies 20 bytes. A failed read
  // leaves both the position and `out` as they were.
  template <class T>
  bool read(T& out) {
    if (static_cast<size_t>(end_ - pos_) < sizeof(T)) return false;
    std::memcpy(&out, pos_, sizeof(T));
    pos_ += sizeof(T);
    return true;
  }

  bool skip(size_t n) {
    if (static_cast<size_t>(end_ - pos_) < n) return false;
    pos_ += n;
    return true;
  }

 private:
  const char* pos_;
  const char* end_;
};

EntryType typeOf(uint32_t objType) {
  switch (objType) {
    case kObjTypeDir:
      return EntryType::kDir;
    case kObjTypeSymlink:
      return EntryType::kSymlink;
    default:
      return EntryType::kOther;  // files, devices, pipes, sockets: all counted as files
  }
}

// kLeftOut drops one entry and parsing goes on with the next group; kMalformed ends the batch.
enum class Group { kKept, kLeftOut, kMalformed };

// The name an attrreference at `ref` points to, which must lie inside [group, end): the bytes
// up to its NUL, or all of them when the system left the NUL out.
bool nameAt(const char* ref, const char* group, const char* end, std::string_view& name) {
  int32_t offset;
  uint32_t length;
  std::memcpy(&offset, ref, sizeof offset);
  std::memcpy(&length, ref + sizeof offset, sizeof length);
  // Offsets as 64-bit numbers, so no hostile value wraps around.
  const int64_t start = (ref - group) + static_cast<int64_t>(offset);
  // The length is compared with the group's size first, so the subtraction after it cannot wrap.
  // In a 60-byte group a 6-byte name may start at 54 at the latest; 55 is refused.
  if (start < 0 || length > static_cast<uint64_t>(end - group) ||
      static_cast<uint64_t>(start) > static_cast<uint64_t>(end - group) - length)
    return false;
  const char* data = group + start;
  const void* nul = std::memchr(data, 0, length);
  name = std::string_view(data, nul ? static_cast<const char*>(nul) - data : length);
  return true;
}

Group parseGroup(const char* group, const char* end, std::vector<char>& names,
                 std::vector<DirEntryWithStatus>& entries) {
  GroupReader r(group + sizeof(uint32_t), end);
  uint32_t returned[5];
  if (!r.read(returned)) return Group::kMalformed;
  // Anything returned beyond what was asked for would shift every field after it.
  if ((returned[0] & ~kBatchCommonAttrs) || returned[1] || returned[2] ||
      (returned[3] & ~kBatchFileAttrs) || returned[4])
    return Group::kMalformed;
  const uint32_t common = returned[0];
  uint32_t error = 0;
  if ((common & kAttrCmnError) && !r.read(error)) return Group::kMalformed;
  std::string_view name;
  if (common & kAttrCmnName) {
    // The name's offset counts from the reference itself, so its address is taken before the
    // reader skips it.
    const char* ref = r.pos();
    if (!r.skip(kReferenceBytes) || !nameAt(ref, group, end, name)) return Group::kMalformed;
  }
  DirEntryWithStatus e{};
  e.type = EntryType::kUnknown;
  int32_t device = 0;
  uint32_t objType = 0;
  int64_t time[2] = {0, 0};
  if ((common & kAttrCmnDevId) && !r.read(device)) return Group::kMalformed;
  if ((common & kAttrCmnObjType) && !r.read(objType)) return Group::kMalformed;
  static_assert(sizeof time == kTimespecBytes);
  if ((common & kAttrCmnModTime) && !r.read(time)) return Group::kMalformed;
  if ((common & kAttrCmnFileId) && !r.read(e.inode)) return Group::kMalformed;
  const uint32_t file = returned[3];
  int64_t total = 0, allocated = 0;
  if ((file & kAttrFileLinkCount) && !r.read(e.linkCount)) return Group::kMalformed;
  if ((file & kAttrFileTotalSize) && !r.read(total)) return Group::kMalformed;
  if ((file & kAttrFileAllocSize) && !r.read(allocated)) return Group::kMalformed;

  // Tested only after every field was read, so a group too short for its attributes is malformed
  // even when its entry would be left out.
  if (error != 0 || name.empty() || name == "." || name == "..") return Group::kLeftOut;
  if (name.size() > std::numeric_limits<uint16_t>::max()) return Group::kMalformed;
  if (common & kAttrCmnObjType) e.type = typeOf(objType);
  e.device = static_cast<uint64_t>(static_cast<int64_t>(device));  // widened with its sign
  e.modTime = time[0];
  e.size = total > 0 ? static_cast<uint64_t>(total) : 0;
  e.allocated = allocated > 0 ? static_cast<uint64_t>(allocated) : 0;
  const uint32_t wantCommon = kAttrCmnDevId | kAttrCmnObjType | kAttrCmnModTime | kAttrCmnFileId;
  // A folder is complete without file attributes, since none are returned for it; a link never is,
  // whatever was reported.
  e.complete = (common & wantCommon) == wantCommon &&
               (e.type == EntryType::kDir || (file & kBatchFileAttrs) == kBatchFileAttrs) &&
               e.type != EntryType::kSymlink;
  if (e.type == EntryType::kDir) {
    e.linkCount = 0;
    e.size = e.allocated = 0;
  }
  // Nothing was appended before this point, so a rejected group leaves no stray name. An offset
  // stays valid when `names` grows and moves its bytes.
  e.nameOffset = static_cast<uint32_t>(names.size());
  e.nameLength = static_cast<uint16_t>(name.size());
  names.insert(names.end(), name.begin(), name.end());
  names.push_back('\0');
  entries.push_back(e);
  return Group::kKept;
}

}  // namespace

bool ParseAttrBatch(const char* buf, size_t size, int count, std::vector<char>& names,
                    std::vector<DirEntryWithStatus>& entries) {
  if (count < 0) return false;
  size_t pos = 0;
  for (int i = 0; i < count; ++i) {
    uint32_t length;
    if (size - pos < sizeof length) return false;
    std::memcpy(&length, buf + pos, sizeof length);
    // The least length is 24 bytes, 4 for the length and 20 for the returned sets. The upper bound
    // keeps pos within size, so size - pos cannot wrap: groups of 60 and 64 bytes move pos from 0
    // to 60 to 124.
    if (length < sizeof length + kSetBytes || length > size - pos) return false;
    const char* group = buf + pos;
    if (parseGroup(group, group + length, names, entries) == Group::kMalformed) return false;
    pos += length;
  }
  return true;
}

}  // namespace orvane
