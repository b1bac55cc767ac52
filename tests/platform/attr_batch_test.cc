#include "platform/attr_batch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace orvane {
namespace {

// One entry as the batched reader returns it; the defaults describe a file with every attribute.
struct Group {
  std::string name;
  uint32_t type = kObjTypeRegular;
  int32_t device = 7;
  int64_t seconds = 1700000000;
  uint64_t inode = 42;
  uint32_t links = 1;
  int64_t total = 5000;
  int64_t allocated = 8192;
  uint32_t error = 0;
  uint32_t common = kBatchCommonAttrs;
  uint32_t file = kBatchFileAttrs;
  // The name reference's fields when a test wants them hostile (the name's bytes then follow
  // the attributes without a NUL); otherwise laid out truly.
  bool rawName = false;
  int32_t nameOffset = 0;
  uint32_t nameLength = 0;
};

template <class T>
void put(std::string& out, T v) {
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// Lays one group out as getattrlist(2) describes it: its length, the returned set, the returned
// attributes in their fixed order, each 4-byte aligned, the name's bytes after them, and the
// group padded so the next one starts 8-byte aligned.
std::string layout(const Group& g) {
  std::string out;
  put<uint32_t>(out, 0);  // the length, filled in at the end
  const uint32_t set[5] = {g.common, 0, 0, g.file, 0};
  for (uint32_t s : set) put(out, s);
  if (g.common & kAttrCmnError) put(out, g.error);
  size_t ref = 0;
  if (g.common & kAttrCmnName) {
    ref = out.size();
    put<int32_t>(out, g.nameOffset);
    put<uint32_t>(out, g.nameLength);
  }
  if (g.common & kAttrCmnDevId) put(out, g.device);
  if (g.common & kAttrCmnObjType) put(out, g.type);
  if (g.common & kAttrCmnModTime) {
    put<int64_t>(out, g.seconds);
    put<int64_t>(out, 123456789);
  }
  if (g.common & kAttrCmnFileId) put(out, g.inode);
  if (g.file & kAttrFileLinkCount) put(out, g.links);
  if (g.file & kAttrFileTotalSize) put(out, g.total);
  if (g.file & kAttrFileAllocSize) put(out, g.allocated);
  if ((g.common & kAttrCmnName) && !g.rawName) {
    const int32_t offset = static_cast<int32_t>(out.size() - ref);
    const uint32_t length = static_cast<uint32_t>(g.name.size() + 1);
    std::memcpy(&out[ref], &offset, sizeof offset);
    std::memcpy(&out[ref + 4], &length, sizeof length);
    out += g.name;
    out.push_back('\0');
    while (out.size() % 4) out.push_back('\0');
  }
  if (g.rawName) out += g.name;
  while (out.size() % 8) out.push_back('\0');
  const uint32_t length = static_cast<uint32_t>(out.size());
  std::memcpy(&out[0], &length, sizeof length);
  return out;
}

std::string batch(const std::vector<Group>& groups) {
  std::string out;
  for (const Group& g : groups) out += layout(g);
  return out;
}

// Parses from a heap block of exactly the bytes given, so a read past them is a fault that
// AddressSanitizer reports, not a read of whatever follows in a larger string.
struct Parsed {
  bool ok;
  std::vector<char> names;
  std::vector<DirEntryWithStatus> entries;
  std::string name(size_t i) const {
    return std::string(names.data() + entries[i].nameOffset, entries[i].nameLength);
  }
};

Parsed parse(const std::string& bytes, int count) {
  auto exact = std::make_unique<char[]>(bytes.size() ? bytes.size() : 1);
  std::memcpy(exact.get(), bytes.data(), bytes.size());
  Parsed p;
  p.ok = ParseAttrBatch(exact.get(), bytes.size(), count, p.names, p.entries);
  return p;
}

TEST(AttrBatch, ReadsEntriesOfVaryingLengthInOrder) {
  Group file{.name = "a"};
  Group folder{.name = "a folder with a longer name ș", .type = kObjTypeDir, .inode = 43};
  folder.file = 0;  // file attributes are never returned for a folder
  Group sparse{.name = "sparse.img", .inode = 44, .links = 3, .total = 1 << 30, .allocated = 0};
  Group link{.name = "link", .type = kObjTypeSymlink, .inode = 45};
  Group device{.name = "tty", .type = 3, .device = -2, .inode = 46};
  const std::string bytes = batch({file, folder, sparse, link, device});
  Parsed p = parse(bytes + std::string(64, '\xAA'), 5);  // the call's buffer is larger

  ASSERT_TRUE(p.ok);
  ASSERT_EQ(p.entries.size(), 5u);
  EXPECT_EQ(p.name(0), "a");
  EXPECT_EQ(p.entries[0].type, EntryType::kOther);
  EXPECT_TRUE(p.entries[0].complete);
  EXPECT_EQ(p.entries[0].device, 7u);
  EXPECT_EQ(p.entries[0].inode, 42u);
  EXPECT_EQ(p.entries[0].modTime, 1700000000);
  EXPECT_EQ(p.entries[0].linkCount, 1u);
  EXPECT_EQ(p.entries[0].size, 5000u);
  EXPECT_EQ(p.entries[0].allocated, 8192u);

  EXPECT_EQ(p.name(1), "a folder with a longer name ș");
  EXPECT_EQ(p.entries[1].type, EntryType::kDir);
  EXPECT_TRUE(p.entries[1].complete);
  EXPECT_EQ(p.entries[1].inode, 43u);
  EXPECT_EQ(p.entries[1].size, 0u);

  EXPECT_EQ(p.name(2), "sparse.img");
  EXPECT_EQ(p.entries[2].linkCount, 3u);
  EXPECT_EQ(p.entries[2].size, 1u << 30);
  EXPECT_EQ(p.entries[2].allocated, 0u);

  EXPECT_EQ(p.entries[3].type, EntryType::kSymlink);
  EXPECT_FALSE(p.entries[3].complete) << "a link is never followed or counted";

  EXPECT_EQ(p.entries[4].type, EntryType::kOther) << "devices count as files";
  EXPECT_EQ(p.entries[4].device, static_cast<uint64_t>(int64_t{-2})) << "widened with its sign";

  for (const auto& e : p.entries) EXPECT_EQ(p.names[e.nameOffset + e.nameLength], '\0');
}

TEST(AttrBatch, AnAttributeNotReturnedTakesNoRoom) {
  Group noTime{.name = "no-time", .inode = 50, .total = 10};
  noTime.common &= ~kAttrCmnModTime;  // a file system without modification times
  Group noSizes{.name = "no-sizes", .inode = 51};
  noSizes.file = kAttrFileLinkCount;
  Group next{.name = "next", .inode = 52, .total = 77};
  Parsed p = parse(batch({noTime, noSizes, next}), 3);

  ASSERT_TRUE(p.ok);
  ASSERT_EQ(p.entries.size(), 3u);
  EXPECT_FALSE(p.entries[0].complete);
  EXPECT_EQ(p.entries[0].inode, 50u) << "the fields after the missing one are not shifted";
  EXPECT_EQ(p.entries[0].size, 10u);
  EXPECT_FALSE(p.entries[1].complete);
  EXPECT_EQ(p.entries[1].size, 0u);
  EXPECT_TRUE(p.entries[2].complete);
  EXPECT_EQ(p.entries[2].inode, 52u);
  EXPECT_EQ(p.entries[2].size, 77u);
}

TEST(AttrBatch, LeavesOutEntriesThatFailedOrAreNotEntries) {
  Group failed{.name = "gone", .error = 2};  // ENOENT: removed while the folder was read
  Group noName{.name = ""};
  noName.common &= ~kAttrCmnName;
  Group empty{.name = ""};
  Group dot{.name = "."};
  Group dotdot{.name = ".."};
  Group kept{.name = "..kept"};
  Parsed p = parse(batch({failed, noName, empty, dot, dotdot, kept}), 6);
  ASSERT_TRUE(p.ok);
  ASSERT_EQ(p.entries.size(), 1u);
  EXPECT_EQ(p.name(0), "..kept");
}

TEST(AttrBatch, ATruncatedBufferIsRefusedAtEveryLength) {
  const std::string bytes =
      batch({Group{.name = "first"}, Group{.name = "second", .type = kObjTypeDir, .file = 0},
             Group{.name = "third"}});
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    Parsed p = parse(bytes.substr(0, cut), 3);
    EXPECT_FALSE(p.ok) << "cut at " << cut;
  }
  EXPECT_TRUE(parse(bytes, 3).ok);
  EXPECT_FALSE(parse(bytes, 4).ok) << "more entries counted than the buffer holds";
  EXPECT_FALSE(parse(bytes, -1).ok);
  EXPECT_TRUE(parse("", 0).ok);
}

TEST(AttrBatch, HostileLengthsNeverReadOutsideTheBuffer) {
  const std::string good = layout(Group{.name = "ok"});
  auto withLength = [](std::string g, uint32_t length) {
    std::memcpy(&g[0], &length, sizeof length);
    return g;
  };
  // A file's group holds 88 bytes of attributes, its name reference at 28, then "wxyz" and 4
  // bytes of padding: the name lies 60 bytes after the reference, the group ends 68 after it.
  auto rawName = [](int32_t offset, uint32_t length) {
    Group g{.name = "wxyz", .rawName = true, .nameOffset = offset, .nameLength = length};
    return layout(g);
  };
  ASSERT_EQ(rawName(0, 0).size(), 96u);
  const int32_t nameStart = 60, refToEnd = 68;
  Group extra{.name = "extra"};
  extra.common |= 0x4;  // a file system id, never asked for: its size would shift everything
  Group extraFile{.name = "extra"};
  extraFile.file |= 0x8;
  const std::string tail = layout(Group{.name = "tail"});

  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"a group of length 0", withLength(good, 0)},
      {"a group shorter than its returned set", withLength(good, 20)},
      {"a group too short for its attributes and name", withLength(good, 64)},
      {"a group longer than the buffer", withLength(good, static_cast<uint32_t>(good.size() + 8))},
      {"a group of length 2^32 - 1", withLength(good, 0xFFFFFFFF)},
      {"a name before its group", rawName(-29, 2)},
      {"a name far before its group", rawName(INT32_MIN, 2)},
      {"a name starting past its group", rawName(refToEnd + 4, 1)},
      {"a name running past its group", rawName(refToEnd - 4, 8)},
      {"a name of length 2^32 - 1", rawName(40, 0xFFFFFFFF)},
      {"a name whose end wraps around", rawName(INT32_MAX, 0x80000002)},
      {"a name running into the next group", rawName(refToEnd - 4, 12) + tail},
      {"a common attribute not asked for", layout(extra)},
      {"a file attribute not asked for", layout(extraFile)},
  };
  for (const Case& c : cases) {
    const std::string bytes = good + c.bytes;
    Parsed p = parse(bytes, 2);
    EXPECT_FALSE(p.ok) << c.what;
    ASSERT_EQ(p.entries.size(), 1u) << c.what << ": the entry before the fault stays";
    EXPECT_EQ(p.name(0), "ok");
  }
  // A name that fills its reference exactly, with no NUL of its own, is taken whole.
  Parsed whole = parse(rawName(nameStart, 4), 1);
  ASSERT_TRUE(whole.ok);
  ASSERT_EQ(whole.entries.size(), 1u);
  EXPECT_EQ(whole.name(0), "wxyz");
}

}  // namespace
}  // namespace orvane
