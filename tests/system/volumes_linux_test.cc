// The Linux volume list on this machine's own mount table.
#include <gtest/gtest.h>
#include <sys/statfs.h>

#include <fstream>
#include <string>

#include "system/mountinfo.h"
#include "system/standin_tools.h"
#include "system/volumes.h"

namespace orvane {
namespace {

TEST(VolumesLinuxTest, RealMountTableListsTheRoot) {
  auto mounts = SystemMountTable().Mounts();
  ASSERT_TRUE(mounts.ok()) << mounts.error();
  ASSERT_FALSE(mounts->empty());
  std::string rootType;
  for (const MountEntry& e : *mounts) {
    EXPECT_EQ(e.mountPoint.front(), '/') << e.mountPoint;
    EXPECT_FALSE(e.fsType.empty()) << e.mountPoint;
    if (e.mountPoint == "/" && rootType.empty()) rootType = e.fsType;
  }
  ASSERT_FALSE(rootType.empty()) << "no entry for / in /proc/self/mountinfo";

  std::vector<std::string> asked;
  auto drives = GetDrives([&](const std::string& p) {
    asked.push_back(p);
    return false;
  });
  ASSERT_TRUE(drives.ok()) << drives.error();
  ASSERT_FALSE(drives->empty());
  const DriveInfo& root = drives->front();
  EXPECT_EQ(root.path, "/");
  EXPECT_EQ(root.name, "Computer");
  EXPECT_EQ(root.fileSystem, rootType);
  struct statfs st;
  ASSERT_EQ(statfs("/", &st), 0);
  EXPECT_EQ(root.total, static_cast<uint64_t>(st.f_frsize) * st.f_blocks);
  EXPECT_GT(root.total, 0u);
  EXPECT_LE(root.used + root.free, root.total);
  EXPECT_GE(root.usedPercent, 0.0);
  EXPECT_LE(root.usedPercent, 100.0);
  for (const DriveInfo& d : *drives) {
    MountEntry e{"", d.path, d.fileSystem, ""};
    EXPECT_TRUE(d.isNetwork ? isVisibleNetworkDrive(e, LinuxVolumeRules())
                            : isLocalDrive(e, LinuxVolumeRules()))
        << d.path;
  }
  EXPECT_EQ(asked.size(), drives->size());
}

TEST(VolumesLinuxTest, MountInfoFileIsReadWholeAndFailuresAreReported) {
  testing::TempDir dir;
  std::string file = dir.path() + "/mountinfo";
  {
    std::ofstream out(file);
    out << "28 1 254:0 / / rw - ext4 /dev/vda rw\n";
    // Longer than one read, so a reader that stops after the first chunk loses entries.
    for (int i = 0; i < 2000; ++i)
      out << 100 + i << " 28 0:" << i << " / /mnt/with\\040space" << i
          << " rw,relatime shared:1 - tmpfs tmpfs rw\n";
  }
  auto mounts = MountInfoTable(file).Mounts();
  ASSERT_TRUE(mounts.ok()) << mounts.error();
  ASSERT_EQ(mounts->size(), 2001u);
  EXPECT_EQ(mounts->back().mountPoint, "/mnt/with space1999");

  MountInfoTable missing(dir.path() + "/none");
  auto drives =
      BuildDriveList(missing, LinuxVolumeRules(), [](const std::string&) { return false; });
  ASSERT_FALSE(drives.ok());
  EXPECT_EQ(drives.error(), "open " + dir.path() + "/none: No such file or directory");

  auto stats = missing.Stats(dir.path() + "/no such mount");
  ASSERT_FALSE(stats.ok());
  EXPECT_NE(stats.error().find("no such mount"), std::string::npos);
}

}  // namespace
}  // namespace orvane
