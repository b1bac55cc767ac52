// The Linux volume list on this machine's own mount table.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "system/mountinfo.h"
#include "system/standin_tools.h"
#include "system/volumes.h"

namespace orvane {
namespace {

// The machine's mounts are not known beforehand, so the drive list is checked against the mount
// table and statfs rather than against fixed figures.
TEST(VolumesLinuxTest, RealMountTableListsTheRoot) {
  auto mounts = SystemMountTable().Mounts();
  ASSERT_TRUE(mounts.ok()) << mounts.error();
  ASSERT_FALSE(mounts->empty());
  std::string rootType;
  for (const MountEntry& e : *mounts) {
    EXPECT_EQ(e.mountPoint.front(), '/') << e.mountPoint;
    EXPECT_FALSE(e.fsType.empty()) << e.mountPoint;
    // The first entry for / gives the type that the root drive must report below.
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
  // f_blocks counts units of f_frsize, so 1000 blocks of 4096 give 4096000 bytes; the cast keeps
  // the product in 64 bits.
  EXPECT_EQ(root.total, static_cast<uint64_t>(st.f_frsize) * st.f_blocks);
  EXPECT_GT(root.total, 0u);
  // Not an equality, since reserved blocks are neither used nor free. With 4096-byte blocks, 1000
  // in all, 300 free and 200 available, used is 2867200 and free 819200, together 409600 short of
  // the total.
  EXPECT_LE(root.used + root.free, root.total);
  EXPECT_GE(root.usedPercent, 0.0);
  EXPECT_LE(root.usedPercent, 100.0);
  for (const DriveInfo& d : *drives) {
    // Source and options stay blank, so the path and type alone must put the drive in the class
    // its isNetwork flag claims.
    MountEntry e{"", d.path, d.fileSystem, ""};
    EXPECT_TRUE(d.isNetwork ? isVisibleNetworkDrive(e, LinuxVolumeRules())
                            : isLocalDrive(e, LinuxVolumeRules()))
        << d.path;
  }
  EXPECT_EQ(asked.size(), drives->size());
}

// Several mounts on one mount point: only the top one is seen there, so its type (here a
// network share mounted over a local folder) decides. The kernel lists a mount after the one it
// covers, but a moved mount can come earlier: the parent ids tell which is on top.
TEST(VolumesLinuxTest, StackedMountsShowTheTopOne) {
  testing::TempDir dir;
  std::string file = dir.path() + "/mountinfo";
  // The second field is the parent id. Mount 60 has parent 50, so nfs4 covers the ext4 on
  // /mnt/nas. Mount 90 has parent 80, so cifs covers the ext4 on /media/share although its line
  // comes first.
  std::ofstream(file) << "28 1 254:0 / / rw - ext4 /dev/vda rw\n"
                         "50 28 8:17 / /mnt/nas rw - ext4 /dev/sdb1 rw\n"
                         "60 50 0:61 / /mnt/nas rw - nfs4 server:/export rw\n"
                         "70 28 8:33 / /mnt/usb rw - vfat /dev/sdc1 rw\n"
                         "90 80 0:63 / /media/share rw - cifs //host/share rw\n"
                         "80 28 8:49 / /media/share rw - ext4 /dev/sdd1 rw\n"
                         "95 28 8:50 / /mnt/last rw - ext4 /dev/sde1 rw\n";
  auto mounts = MountInfoTable(file).Mounts();
  ASSERT_TRUE(mounts.ok()) << mounts.error();
  std::vector<std::pair<std::string, std::string>> seen;
  for (const auto& m : *mounts) seen.emplace_back(m.mountPoint, m.fsType);
  // Seven lines give five entries, one per mount point, in the order the mount points first appear
  // in the file.
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{{"/", "ext4"},
                                                                    {"/mnt/nas", "nfs4"},
                                                                    {"/mnt/usb", "vfat"},
                                                                    {"/media/share", "cifs"},
                                                                    {"/mnt/last", "ext4"}}));
}

TEST(VolumesLinuxTest, PseudoFileSystemDevicesOfThisMachine) {
  auto devices = PseudoFileSystemDevices();
  for (const char* path : {"/proc", "/sys"}) {
    struct stat st;
    ASSERT_EQ(stat(path, &st), 0);
    EXPECT_NE(std::find(devices.begin(), devices.end(), static_cast<uint64_t>(st.st_dev)),
              devices.end())
        << path;
  }
  // The root is the counterexample: a list holding every device would pass the loop above.
  struct stat root;
  ASSERT_EQ(stat("/", &root), 0);
  EXPECT_EQ(std::find(devices.begin(), devices.end(), static_cast<uint64_t>(root.st_dev)),
            devices.end());
}

TEST(VolumesLinuxTest, MountInfoFileIsReadWholeAndFailuresAreReported) {
  testing::TempDir dir;
  std::string file = dir.path() + "/mountinfo";
  {
    // The end of this block closes the stream, which flushes the text to the file before the table
    // reads it.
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
  // The last line's entry shows that the end was reached, and its \040 must come back as a space:
  // mountinfo writes blanks in octal.
  EXPECT_EQ(mounts->back().mountPoint, "/mnt/with space1999");

  MountInfoTable missing(dir.path() + "/none");
  auto drives =
      BuildDriveList(missing, LinuxVolumeRules(), [](const std::string&) { return false; });
  ASSERT_FALSE(drives.ok());
  EXPECT_EQ(drives.error(), "open " + dir.path() + "/none: No such file or directory");

  auto stats = missing.Stats(dir.path() + "/no such mount");
  ASSERT_FALSE(stats.ok());
  // The match is case-sensitive, so the system's "No such file" text cannot satisfy it; the
  // message must name the path asked for.
  EXPECT_NE(stats.error().find("no such mount"), std::string::npos);
}

}  // namespace
}  // namespace orvane
