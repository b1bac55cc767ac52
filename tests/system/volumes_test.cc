#include "system/volumes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvane {
namespace {

/// A mount table given as data, which records the statistics it was asked for.
class FakeMountTable : public MountTable {
 public:
  std::vector<MountEntry> entries;
  // The answers to successive statistics queries of each mount point; null ones fail.
  std::map<std::string, std::vector<std::optional<FsStats>>> stats;
  std::string mountsError;  // non-empty: the table cannot be read
  mutable std::vector<std::string> statsAsked;

  void Add(std::string mountPoint, std::string fsType, FsStats s = {4096, 100, 50, 40}) {
    stats[mountPoint].push_back(s);
    entries.push_back({"dev", std::move(mountPoint), std::move(fsType), "rw"});
  }
  void AddFailing(std::string mountPoint, std::string fsType) {
    stats[mountPoint].push_back(std::nullopt);
    entries.push_back({"dev", std::move(mountPoint), std::move(fsType), "rw"});
  }

  Result<std::vector<MountEntry>> Mounts() const override {
    if (!mountsError.empty()) return Error{mountsError};
    return entries;
  }
  Result<FsStats> Stats(const std::string& mountPoint) const override {
    size_t nth = static_cast<size_t>(std::count(statsAsked.begin(), statsAsked.end(), mountPoint));
    statsAsked.push_back(mountPoint);
    auto it = stats.find(mountPoint);
    if (it == stats.end() || nth >= it->second.size() || !it->second[nth])
      return Error{"statfs " + mountPoint + ": Permission denied"};
    return *it->second[nth];
  }
};

struct Row {
  std::string path, name;
  bool isNetwork;
  bool operator==(const Row&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Row& r) {
  return os << "{" << r.path << ", " << r.name << (r.isNetwork ? ", network}" : "}");
}

std::vector<Row> rows(const MountTable& table, const VolumeRules& rules) {
  auto drives = BuildDriveList(table, rules, [](const std::string&) { return false; });
  EXPECT_TRUE(drives.ok()) << drives.error();
  std::vector<Row> out;
  if (drives.ok())
    for (const auto& d : *drives) out.push_back({d.path, d.name, d.isNetwork});
  return out;
}

TEST(VolumesTest, MacListsLocalThenNetworkInTableOrder) {
  FakeMountTable table;
  table.Add("/Volumes/share", "smbfs");  // first in the table, still listed last
  table.Add("/", "apfs");
  table.Add("/Volumes/Data", "apfs");
  table.Add("/Volumes/NAS", "SMBFS");       // capitals count as network
  table.Add("/Volumes/Cloud", "fuse.foo");  // not one of the names: local
  table.Add("/Volumes/Backup/", "hfs");
  EXPECT_EQ(rows(table, MacVolumeRules()), (std::vector<Row>{
                                               {"/", "Macintosh HD", false},
                                               {"/Volumes/Data", "Data", false},
                                               {"/Volumes/Cloud", "Cloud", false},
                                               {"/Volumes/Backup/", "Backup", false},
                                               {"/Volumes/share", "share", true},
                                               {"/Volumes/NAS", "NAS", true},
                                           }));
}

TEST(VolumesTest, MacLeavesOutWhatIsNotAVolume) {
  FakeMountTable table;
  table.Add("/net/server/share", "nfs");      // network outside /Volumes/
  table.Add("/System/Volumes/Data", "apfs");  // local outside /Volumes/
  table.Add("/Volumes", "apfs");              // the folder itself
  table.Add("/volumes/x", "apfs");            // case-sensitive
  table.Add("/dev", "devfs");
  table.Add("/", "smbfs");                    // a network root is not under /Volumes/
  table.Add("/Volumes/Deep/Inside", "apfs");  // anything that begins with /Volumes/
  EXPECT_EQ(rows(table, MacVolumeRules()),
            (std::vector<Row>{{"/Volumes/Deep/Inside", "Inside", false}}));
  // Statistics are asked only of entries that qualify.
  EXPECT_EQ(table.statsAsked, std::vector<std::string>{"/Volumes/Deep/Inside"});
}

TEST(VolumesTest, FirstEntryOfAMountPointDecidesEvenWhenItFails) {
  FakeMountTable table;
  table.Add("/Volumes/Twice", "apfs", {512, 10, 0, 0});
  table.Add("/Volumes/Twice", "hfs", {1024, 10, 0, 0});
  table.AddFailing("/Volumes/Broken", "apfs");
  table.Add("/Volumes/Broken", "hfs");  // would succeed if it were asked
  table.Add("/", "apfs");

  auto drives = BuildDriveList(table, MacVolumeRules(), [](const std::string&) { return false; });
  ASSERT_TRUE(drives.ok());
  ASSERT_EQ(drives->size(), 2u);
  EXPECT_EQ((*drives)[0].path, "/Volumes/Twice");
  EXPECT_EQ((*drives)[0].fileSystem, "apfs");
  EXPECT_EQ((*drives)[0].total, 5120u);
  EXPECT_EQ((*drives)[1].path, "/");
  // A skipped duplicate is not asked for its statistics at all.
  EXPECT_EQ(table.statsAsked, (std::vector<std::string>{"/Volumes/Twice", "/Volumes/Broken", "/"}));
}

TEST(VolumesTest, EmptyListIsNullAndAnUnreadableTableIsAnError) {
  FakeMountTable none;
  none.Add("/private/var", "apfs");
  none.AddFailing("/", "apfs");  // the only qualifying entry fails its statistics
  auto drives = BuildDriveList(none, MacVolumeRules(), [](const std::string&) { return true; });
  ASSERT_TRUE(drives.ok());
  EXPECT_TRUE(drives->empty());
  EXPECT_EQ(DrivesToJson(*drives), "null");

  FakeMountTable broken;
  broken.Add("/", "apfs");
  broken.mountsError = "getfsstat: Operation not permitted";
  auto failed = BuildDriveList(broken, MacVolumeRules(), [](const std::string&) { return true; });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "getfsstat: Operation not permitted");
}

TEST(VolumesTest, ScannedFlagIsAskedOncePerListedVolume) {
  FakeMountTable table;
  table.Add("/", "apfs");
  table.Add("/Volumes/Data", "apfs");
  table.Add("/Volumes/share", "smbfs");
  table.AddFailing("/Volumes/Gone", "apfs");
  table.Add("/Users", "apfs");
  std::vector<std::string> asked;
  auto drives = BuildDriveList(table, MacVolumeRules(), [&](const std::string& p) {
    asked.push_back(p);
    return p == "/Volumes/Data";  // e.g. cached and not being rescanned
  });
  ASSERT_TRUE(drives.ok());
  EXPECT_EQ(asked, (std::vector<std::string>{"/", "/Volumes/Data", "/Volumes/share"}));
  ASSERT_EQ(drives->size(), 3u);
  EXPECT_FALSE((*drives)[0].isScanned);
  EXPECT_TRUE((*drives)[1].isScanned);
  EXPECT_FALSE((*drives)[2].isScanned);
}

TEST(VolumesTest, LinuxListsRootAndTheUsualMountPlaces) {
  FakeMountTable table;
  table.Add("/proc", "proc");
  table.Add("/", "ext4");
  table.Add("/mnt/nas", "nfs");  // network, visible: listed after the local ones
  table.Add("/mnt/usb", "vfat");
  table.Add("/mnt/a/b", "ext4");  // only one level under /mnt/
  table.Add("/media/cdrom", "iso9660");
  table.Add("/media/ana/My USB", "exfat");  // per-user folder
  table.Add("/media/ana/x/y", "ext4");
  table.Add("/run/media/ana/STICK", "vfat");  // where udisks mounts
  table.Add("/run/media/ana", "tmpfs");
  table.Add("/run/media/ana/STICK/inner", "ext4");
  table.Add("/srv/share", "cifs");  // network elsewhere: not listed
  table.Add("/", "cifs");           // network at the root: not listed (and "/" is taken)
  table.Add("/home", "ext4");
  table.Add("/mnt", "ext4");
  table.Add("/mnt//x", "ext4");
  table.Add("/mnt/usb2/", "ext4");
  table.Add("/mnt/sandboxing/model_tools_env/v1/python", "tmpfs");
  table.Add("/media/share", "fuse.sshfs");
  EXPECT_EQ(rows(table, LinuxVolumeRules()), (std::vector<Row>{
                                                 {"/", "Computer", false},
                                                 {"/mnt/usb", "usb", false},
                                                 {"/media/cdrom", "cdrom", false},
                                                 {"/media/ana/My USB", "My USB", false},
                                                 {"/run/media/ana/STICK", "STICK", false},
                                                 {"/mnt/nas", "nas", true},
                                                 {"/media/share", "share", true},
                                             }));
}

TEST(VolumesTest, NetworkAndCloudTypesAreWholeNamesInAnyCase) {
  for (const char* t :
       {"smbfs", "nfs", "cifs", "afpfs", "webdav", "9p", "ftp", "fuse", "fuse.sshfs", "fuse.rclone",
        "fuse.grpcfuse", "dfsfuse", "smbfs_nostreams", "acfs", "SMBFS", "Fuse.SSHFS", "WebDAV"}) {
    EXPECT_TRUE(isNetworkOrCloudFS(t)) << t;
  }
  for (const char* t : {"apfs", "ext4", "fuse.foo", "fuse.", "fusefs", "nfs4x", "smb", " nfs",
                        "nfs ", "", "\xC4\xB0nfs", "cifs\xff"}) {
    EXPECT_FALSE(isNetworkOrCloudFS(t)) << t;
  }
}

// What Linux reports for network file systems besides the portable names: kernel clients and
// FUSE mounts of network tools. Each is listed as a network volume under the Linux rules.
TEST(VolumesTest, LinuxNetworkTypeNames) {
  const std::vector<std::string> network = {
      "nfs4",          "smb3",
      "smb2",          "cifs",
      "fuse.sshfs",    "9p",
      "ceph",          "fuse.ceph-fuse",
      "glusterfs",     "fuse.glusterfs",
      "lustre",        "davfs",
      "fuse.davfs",    "afs",
      "coda",          "ncpfs",
      "orangefs",      "beegfs",
      "gpfs",          "fuse.s3fs",
      "fuse.gcsfuse",  "fuse.goofys",
      "fuse.rclone",   "fuse.curlftpfs",
      "fuse.smbnetfs", "fuse.juicefs",
      "nfs",           "NFS4",
  };
  const std::vector<std::string> local = {"ext4",  "btrfs",   "fuse.mergerfs", "fuseblk",
                                          "tmpfs", "overlay", "nfs4x",         "fuse.sshfsx"};
  FakeMountTable table;
  for (size_t i = 0; i < network.size(); ++i) table.Add("/mnt/n" + std::to_string(i), network[i]);
  for (size_t i = 0; i < local.size(); ++i) table.Add("/mnt/l" + std::to_string(i), local[i]);
  auto drives = BuildDriveList(table, LinuxVolumeRules(), [](const std::string&) { return false; });
  ASSERT_TRUE(drives.ok());
  ASSERT_EQ(drives->size(), network.size() + local.size());
  for (const auto& d : *drives) {
    EXPECT_EQ(d.isNetwork, d.path.rfind("/mnt/n", 0) == 0) << d.fileSystem;
  }
  // The Linux names are the Linux layer's: the macOS rules keep the fourteen.
  EXPECT_TRUE(isNetworkFileSystem("nfs4", LinuxVolumeRules()));
  EXPECT_FALSE(isNetworkFileSystem("nfs4", MacVolumeRules()));
  EXPECT_TRUE(isNetworkFileSystem("smbfs", MacVolumeRules()));
}

TEST(VolumesTest, FriendlyNames) {
  struct Case {
    const char* mountPoint;
    const char* mac;
    const char* onLinux;
  };
  for (const Case& c : std::vector<Case>{
           {"/", "Macintosh HD", "Computer"},
           {"/Volumes/Backup", "Backup", "/Volumes/Backup"},
           {"/Volumes/Backup/", "Backup", "/Volumes/Backup/"},
           {"/Volumes/Backup//", "Backup", "/Volumes/Backup//"},
           {"/Volumes/", "Volumes", "/Volumes/"},
           {"/Volumes/a/b", "b", "/Volumes/a/b"},
           {"/System/Volumes/Data", "/System/Volumes/Data", "/System/Volumes/Data"},
           {"/media/ana/USB", "/media/ana/USB", "USB"},
           {"/run/media/ana/\xff name", "/run/media/ana/\xff name", "\xff name"},
       }) {
    EXPECT_EQ(friendlyName(c.mountPoint, MacVolumeRules()), c.mac) << c.mountPoint;
    EXPECT_EQ(friendlyName(c.mountPoint, LinuxVolumeRules()), c.onLinux) << c.mountPoint;
  }
}

TEST(VolumesTest, FiguresAreUnsigned64BitFromAvailableBlocks) {
  struct Case {
    FsStats stats;
    uint64_t total, used, free;
    double percent;
    uint64_t reserved;
  };
  for (const Case& c : std::vector<Case>{
           {{4096, 1000, 300, 200}, 4096000, 2867200, 819200, 2867200.0 / 3686400.0 * 100, 409600},
           {{0, 0, 0, 0}, 0, 0, 0, 0, 0},
           {{4096, 0, 0, 0}, 0, 0, 0, 0, 0},
           {{512, 10, 10, 10}, 5120, 0, 5120, 0, 0},
           {{512, 10, 0, 0}, 5120, 5120, 0, 100, 0},
           // All free blocks reserved (a full disk for users, root's 5% left).
           {{4096, 100, 5, 0}, 409600, 389120, 0, 100, 20480},
           // More free than total blocks (seen on some FUSE file systems): nothing is used,
           // and nothing is reserved beyond the total.
           {{4096, 100, 150, 150}, 409600, 0, 614400, 0, 0},
           {{4096, 100, 150, 120}, 409600, 0, 491520, 0, 0},
           // A block size of 4 GiB - 1 and 2^32 blocks still fit in 64 bits.
           {{0xFFFFFFFFull, 1ull << 32, 1ull << 31, 1ull << 30},
            0xFFFFFFFFull << 32,
            0xFFFFFFFFull << 31,
            0xFFFFFFFFull << 30,
            200.0 / 3,
            0xFFFFFFFFull << 30},
       }) {
    DriveInfo d;
    computeFigures(c.stats, d);
    EXPECT_EQ(d.total, c.total);
    EXPECT_EQ(d.used, c.used);
    EXPECT_EQ(d.free, c.free);
    EXPECT_DOUBLE_EQ(d.usedPercent, c.percent);
    EXPECT_EQ(d.reserved, c.reserved);
    if (c.total >= c.used + c.free) EXPECT_EQ(d.used + d.free + d.reserved, d.total);
  }
  DriveInfo exact;
  computeFigures({4096, 1000, 300, 200}, exact);
  EXPECT_EQ(exact.usedPercent, 2867200.0 / 3686400.0 * 100);  // bit for bit, not rounded
}

TEST(VolumesTest, JsonKeepsKeyOrderAndPathBytes) {
  DriveInfo a{"/",    "Macintosh HD", 4096000, 2867200, 819200, 2867200.0 / 3686400.0 * 100,
              "apfs", true,           false};
  a.keptScanAt = 1765375323;  // a kept scan's date, written only when there is one
  DriveInfo b{"/Volumes/\xff\"x", "\xff\"x", 0, 0, 0, 0, "smbfs", false, true};
  EXPECT_EQ(DrivesToJson({a, b}),
            "[{\"path\":\"/\",\"name\":\"Macintosh HD\",\"total\":4096000,\"used\":2867200,"
            "\"free\":819200,\"usedPercent\":77.77777777777779,\"fileSystem\":\"apfs\","
            "\"isScanned\":true,\"isNetwork\":false,\"reserved\":0,\"keptScanAt\":1765375323},"
            "{\"path\":\"/Volumes/\\udcff\\\"x\",\"name\":\"\\udcff\\\"x\",\"total\":0,\"used\":0,"
            "\"free\":0,\"usedPercent\":0,\"fileSystem\":\"smbfs\",\"isScanned\":false,"
            "\"isNetwork\":true,\"reserved\":0}]");
}

}  // namespace
}  // namespace orvane

namespace orvane {
namespace {

// macOS's system volume is joined by its data volume through firmlinks: a scan of "/" walks
// both. Nothing is joined elsewhere, or below the root.
TEST(JoinedVolumesTest, OnlyTheMacRootIsJoinedByItsDataVolume) {
  EXPECT_EQ(JoinedVolumePaths("/", "darwin"), std::vector<std::string>{"/System/Volumes/Data"});
  EXPECT_TRUE(JoinedVolumePaths("/Users", "darwin").empty());
  EXPECT_TRUE(JoinedVolumePaths("/", "linux").empty());
  EXPECT_TRUE(JoinedVolumeDevices("/").empty()) << "this machine is not a Mac";
}

}  // namespace
}  // namespace orvane
