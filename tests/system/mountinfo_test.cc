/*
 * Feeds literal mount tables to the parser and compares what comes back, so no result depends on
 * the mounts of the machine that runs the tests. DecodeMountField is checked alone, then
 * ParseMountInfo on whole tables, where escapes, skipped lines and numbers meet. The last test
 * passes the type of each parsed entry to IsPseudoFileSystem. Entries are looked up by index, so
 * they must keep the order of their lines.
 */
#include "system/mountinfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane {
namespace {

TEST(MountInfoTest, DecodesOctalEscapes) {
  struct Case {
    std::string field, decoded;
  };
  // The doubled backslash is C++ spelling: the decoder sees one backslash and three digits. Octal
  // 040 is 32, a space, and 134 is 92, the backslash itself. A second decoding pass would wrongly
  // turn the result of "\134040" into a space.
  for (const Case& c : std::vector<Case>{
           {"/media/My\\040Disk", "/media/My Disk"},
           {"/a\\011b\\012c\\134d", "/a\tb\nc\\d"},
           {"\\134040", "\\040"},  // a decoded backslash does not start another escape
           {"\\377\\001", std::string("\xff\x01")},
           {"\\08", "\\08"},  // not three octal digits: kept as written
           {"\\9999", "\\9999"},
           {"end\\04", "end\\04"},
           {"end\\", "end\\"},
           {"plain", "plain"},
           {"", ""},
       }) {
    EXPECT_EQ(DecodeMountField(c.field), c.decoded) << c.field;
  }
}

TEST(MountInfoTest, ParsesFieldsAroundTheOptionalOnes) {
  const std::string text =
      "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
      "28 1 254:0 / / rw,relatime shared:1 master:2 - ext4 /dev/vda rw,discard\n"
      "40 28 8:17 / /media/ana/My\\040USB\\012Stick rw,nosuid shared:5 - vfat "
      "/dev/sdb1 rw,uid=1000\n"
      "41 28 8:18 /sub /run/media/ana/back\\134slash rw - fuse.sshfs ana@host:/x\\040y rw\n"
      "garbage line without separator\n"
      "42 28 0:50 / /mnt/short rw\n"      // cut before the separator
      "43 28 0:51 / /mnt/notype rw - \n"  // separator but no type
      "\n"
      "44 28 0:52 / /mnt/last rw,relatime - tmpfs tmpfs rw";  // no final newline
  auto entries = ParseMountInfo(text);
  // Nine lines give five entries. The garbage, the two cut lines and the blank one are dropped
  // without ending the parse, so entries[4] is the line numbered 44.
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].mountPoint, "/proc");
  EXPECT_EQ(entries[0].fsType, "proc");
  EXPECT_EQ(entries[1].mountPoint, "/");
  EXPECT_EQ(entries[1].fsType, "ext4");
  EXPECT_EQ(entries[1].device, "/dev/vda");
  // These are the options before the separator; "rw,discard" after the device is a different
  // field.
  EXPECT_EQ(entries[1].options, "rw,relatime");
  EXPECT_EQ(entries[2].mountPoint, "/media/ana/My USB\nStick");
  EXPECT_EQ(entries[2].fsType, "vfat");
  EXPECT_EQ(entries[3].mountPoint, "/run/media/ana/back\\slash");
  EXPECT_EQ(entries[3].fsType, "fuse.sshfs");
  EXPECT_EQ(entries[3].device, "ana@host:/x y");
  EXPECT_EQ(entries[4].mountPoint, "/mnt/last");
  EXPECT_EQ(entries[4].fsType, "tmpfs");
}

TEST(MountInfoTest, ParsesIdsAndDeviceNumbers) {
  auto entries = ParseMountInfo(
      "28 1 254:0 / / rw - ext4 /dev/vda rw\n"
      "4294967296 28 0:1048575 / /big rw - tmpfs tmpfs rw\n"
      "x 28 8:a / /odd rw - ext4 /dev/sdb rw\n");  // numbers that do not parse stay unknown
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].id, 28u);
  EXPECT_EQ(entries[0].parentId, 1u);
  EXPECT_EQ(entries[0].devMajor, 254u);
  EXPECT_EQ(entries[0].devMinor, 0u);
  // This is 2^32, one more than 32 bits hold, so an id stored in a narrower type would come back
  // as 0.
  EXPECT_EQ(entries[1].id, 4294967296u);
  EXPECT_EQ(entries[1].devMinor, 1048575u);
  EXPECT_EQ(entries[2].id, 0u);
  // The 8 in "8:a" is readable, yet the major stays 0 because the pair did not parse as a whole.
  // The line itself is still kept, with its mount point.
  EXPECT_EQ(entries[2].devMajor, 0u);
  EXPECT_EQ(entries[2].mountPoint, "/odd");
}

// The pseudo file systems come from the same parser as the volume list, escapes decoded.
TEST(MountInfoTest, PseudoFileSystemsAreFoundInTheMountTable) {
  auto entries = ParseMountInfo(
      "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
      "23 1 0:22 / /sys rw - sysfs sysfs rw\n"
      "24 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "25 23 0:7 / /sys/kernel/debug rw master:3 - debugfs debugfs rw\n"
      "26 1 0:40 / /mnt/with\\040space rw - fuse.sshfs host: rw\n"
      "27 1 0:41 / /net\\040share rw,relatime - autofs /etc/auto.net rw,fd=7\n"
      "malformed line\n");
  std::vector<std::string> pseudo;
  std::vector<std::pair<uint32_t, uint32_t>> devices;
  for (const auto& e : entries) {
    if (!IsPseudoFileSystem(e.fsType)) continue;
    pseudo.push_back(e.mountPoint);
    devices.emplace_back(e.devMajor, e.devMinor);
  }
  EXPECT_EQ(pseudo, (std::vector<std::string>{"/proc", "/sys", "/sys/kernel/debug", "/net share"}));
  // Major number 0 does not decide the matter: the fuse.sshfs mount is 0:40 and is left out, as is
  // ext4 on 8:1.
  EXPECT_EQ(devices,
            (std::vector<std::pair<uint32_t, uint32_t>>{{0, 21}, {0, 22}, {0, 7}, {0, 41}}));
  // The type must match exactly, so a different case or a trailing space is refused.
  for (const char* t : {"ext4", "tmpfs", "fuse", "PROC", "proc ", ""})
    EXPECT_FALSE(IsPseudoFileSystem(t)) << t;
}

}  // namespace
}  // namespace orvane
