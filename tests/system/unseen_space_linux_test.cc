// The /proc reader on this machine: a file this test deletes while holding it open is found.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "system/unseen_space.h"

namespace orvane {
namespace {

TEST(UnseenSpaceLinuxTest, FindsADeletedFileThisProcessHoldsOpen) {
  char name[] = "/tmp/orvane-held-XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  std::vector<char> data(64 * 1024, 'x');
  ASSERT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  // File systems may delay allocating blocks until data is written back, so the sync comes before
  // fstat reads the block count that is compared later.
  ASSERT_EQ(fsync(fd), 0);
  struct stat st;
  ASSERT_EQ(fstat(fd, &st), 0);
  // The name goes, but the open descriptor keeps the inode and its blocks in use.
  ASSERT_EQ(unlink(name), 0);

  auto all = ListHeldOpenDeletedFiles();
  // Inode numbers are unique only within one device, so the list is narrowed before the search by
  // inode.
  auto held = HeldOpenOnDevice(all, st.st_dev);
  auto mine = std::find_if(held.begin(), held.end(), [&](const HeldOpenFile& f) {
    return f.inode == static_cast<uint64_t>(st.st_ino);
  });
  ASSERT_NE(mine, held.end());
  EXPECT_EQ(mine->pid, getpid());
  // The size is the space allocated on disk, in st_blocks units of 512 bytes, not the file's
  // length.
  EXPECT_EQ(mine->size, static_cast<uint64_t>(st.st_blocks) * 512);
  EXPECT_FALSE(mine->program.empty());

  close(fd);
  auto after = ListHeldOpenDeletedFiles();
  EXPECT_TRUE(std::none_of(after.begin(), after.end(), [&](const HeldOpenFile& f) {
    return f.device == static_cast<uint64_t>(st.st_dev) &&
           f.inode == static_cast<uint64_t>(st.st_ino) && f.pid == getpid();
  }));
}

}  // namespace
}  // namespace orvane
