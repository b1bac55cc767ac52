/*
 * Checks the folder readers against real folders built in a temporary directory. Entries hold no
 * names of their own, only an offset and a length into a names buffer the caller owns, so names
 * are cut out of that buffer before they are compared. The statuses are held against lstat, and
 * the plain reader is run twice through the same buffers.
 */
#include "platform/dir_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace orvane {
namespace {

// The reader with statuses answers what a status query that does not follow links answers, for
// every kind of entry the walker meets.
TEST(DirReaderWithStatus, AnswersWhatAStatusQueryAnswers) {
  testing::TempDir dir;
  int fd = ::open((dir / "data").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  // 5000 is no multiple of 512, so the size can never equal the allocated bytes, which are counted
  // in blocks of 512, and a mix-up of the two shows.
  ASSERT_EQ(::write(fd, std::string(5000, 'd').data(), 5000), 5000);
  ::close(fd);
  ASSERT_EQ(::link((dir / "data").c_str(), (dir / "data.hard").c_str()), 0);
  fd = ::open((dir / "sparse").c_str(), O_WRONLY | O_CREAT, 0644);
  // Extending an empty file writes no data: its length becomes 1 GiB while a file system with
  // sparse files allocates next to nothing.
  ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
  ::close(fd);
  ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("data", (dir / "link").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);

  const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  std::vector<char> names;
  std::vector<DirEntryWithStatus> entries;
  ASSERT_TRUE(ReadDirEntriesWithStatus(folder, names, entries));
  ::close(folder);

  std::map<std::string, DirEntryWithStatus> byName;
  for (const auto& e : entries) {
    ASSERT_EQ(names[e.nameOffset + e.nameLength], '\0');
    // The map folds a name returned twice into one key, so the count below is of different names,
    // not of entries.
    byName[std::string(names.data() + e.nameOffset, e.nameLength)] = e;
  }
  ASSERT_EQ(byName.size(), 6u) << "every entry but . and ..";
  EXPECT_EQ(byName.at("link").type, EntryType::kSymlink);
  EXPECT_FALSE(byName.at("link").complete);
  EXPECT_EQ(byName.at("sub").type, EntryType::kDir);
  EXPECT_EQ(byName.at("pipe").type, EntryType::kOther);
  for (const char* name : {"data", "data.hard", "sparse", "sub", "pipe"}) {
    const DirEntryWithStatus& e = byName.at(name);
    struct stat st;
    ASSERT_EQ(::lstat((dir / name).c_str(), &st), 0);
    EXPECT_TRUE(e.complete) << name;
    EXPECT_EQ(e.device, static_cast<uint64_t>(st.st_dev)) << name;
    EXPECT_EQ(e.inode, static_cast<uint64_t>(st.st_ino)) << name;
    EXPECT_EQ(e.modTime, static_cast<int64_t>(st.st_mtime)) << name;
    // A folder's size and link count stay 0, whatever lstat reports for it.
    if (e.type == EntryType::kDir) {
      EXPECT_EQ(e.size, 0u);
      EXPECT_EQ(e.linkCount, 0u);
    } else {
      EXPECT_EQ(e.linkCount, static_cast<uint32_t>(st.st_nlink)) << name;
      EXPECT_EQ(e.size, static_cast<uint64_t>(st.st_size)) << name;
      EXPECT_EQ(e.allocated, static_cast<uint64_t>(st.st_blocks) * 512) << name;
    }
  }
  EXPECT_EQ(byName.at("data").linkCount, 2u);
  EXPECT_EQ(byName.at("sparse").size, uint64_t{1} << 30);
  EXPECT_LT(byName.at("sparse").allocated, uint64_t{1} << 20);
}

// A folder far larger than one call's records, with names of every length up to the system's
// limit: each name comes once, whole and NUL-terminated, and nothing of the folder read before
// into the same buffers stays behind.
TEST(DirReader, ReadsAFolderOfManyCallsWithNamesOfEveryLength) {
  testing::TempDir dir;
  ASSERT_EQ(::mkdir((dir / "small").c_str(), 0755), 0);
  ::close(::open((dir / "small/left-over").c_str(), O_WRONLY | O_CREAT, 0644));
  ASSERT_EQ(::mkdir((dir / "big").c_str(), 0755), 0);
  std::map<std::string, int> want;
  for (int i = 0; i < 3000; ++i) {
    std::string name = std::to_string(i) + "-";
    // The number keeps names distinct and the padding varies their length: 300 gives "300-" plus
    // 300 % 256 = 44 letters, 48 in all. For 255 the sum is 4 + 255 = 259, cut to 255.
    name.resize(std::min<size_t>(255, name.size() + static_cast<size_t>(i % 256)), 'n');
    ASSERT_EQ(::mkdir((dir / ("big/" + name)).c_str(), 0755), 0) << name;
    want[name] = 0;
  }
  std::vector<char> names;
  std::vector<DirEntry> entries;
  // The small folder must come first: its left-over file, if it stayed in the buffers, would be an
  // extra key in got.
  for (const char* folder : {"small", "big"}) {
    const int fd = ::open((dir / folder).c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(ReadDirEntries(fd, names, entries)) << folder;
    ::close(fd);
  }
  std::map<std::string, int> got;
  for (const DirEntry& e : entries) {
    ASSERT_EQ(names[e.nameOffset + e.nameLength], '\0');
    EXPECT_EQ(e.type, EntryType::kDir);
    ++got[std::string(names.data() + e.nameOffset, e.nameLength)];
  }
  // A name returned twice would count 2, and a missing one would have no key in got.
  for (auto& [name, count] : want) count = 1;
  EXPECT_EQ(got, want);
}

TEST(DirReaderWithStatus, FailsOnADescriptorThatIsNoFolder) {
  testing::TempDir dir;
  // The descriptor is valid and readable, so the failure comes from what it refers to.
  const int fd = ::open((dir / "file").c_str(), O_RDONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  std::vector<char> names;
  std::vector<DirEntryWithStatus> entries;
  EXPECT_FALSE(ReadDirEntriesWithStatus(fd, names, entries));
  EXPECT_TRUE(entries.empty());
  ::close(fd);
}

}  // namespace
}  // namespace orvane
