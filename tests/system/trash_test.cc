// Where each platform's Trash keeps entries, and the tools that empty it, run against
// stand-ins on a temporary PATH.
#include "system/trash.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "system/standin_tools.h"

namespace orvane {
namespace {

using testing::StandinTools;
using Folders = std::vector<std::string>;

TEST(TrashTest, LinuxFoldersFollowTheFreedesktopRules) {
  struct Case {
    TrashPlace place;
    Folders folders;
  };
  // The home trash comes first, then the two folders at the top of the volume, named by user id.
  // Slashes at the end of "/root/" and "/mnt/disk/" must not be doubled in the results, and the
  // top "/" gives "/.Trash/1000". With no volume top, only the home trash is left.
  for (const Case& c : std::vector<Case>{
           {{"/home/ana", "", 1000, "/"},
            {"/home/ana/.local/share/Trash", "/.Trash/1000", "/.Trash-1000"}},
           {{"/home/ana", "/data/xdg", 1000, "/mnt/disk"},
            {"/data/xdg/Trash", "/mnt/disk/.Trash/1000", "/mnt/disk/.Trash-1000"}},
           // A relative XDG_DATA_HOME is no data home at all.
           {{"/root/", "xdg", 0, "/mnt/disk/"},
            {"/root/.local/share/Trash", "/mnt/disk/.Trash/0", "/mnt/disk/.Trash-0"}},
           {{"/home/ana", "", 1000, ""}, {"/home/ana/.local/share/Trash"}},
       })
    EXPECT_EQ(on_linux::TrashFolders(c.place), c.folders) << c.place.volumeTop;
}

TEST(TrashTest, MacFoldersAreTheHomeTrashAndTheVolumesTrashes) {
  // On the root volume the home trash stands alone; another volume adds a folder named by the user
  // id, here 501.
  EXPECT_EQ(on_macos::TrashFolders({"/Users/ana", "", 501, "/"}), (Folders{"/Users/ana/.Trash"}));
  EXPECT_EQ(on_macos::TrashFolders({"/Users/ana", "", 501, "/Volumes/Backup"}),
            (Folders{"/Users/ana/.Trash", "/Volumes/Backup/.Trashes/501"}));
}

TEST(TrashTest, AnEntrysVolumeIsItsDeepestMountPoint) {
  std::vector<MountEntry> mounts(4);
  mounts[0].mountPoint = "/";
  mounts[1].mountPoint = "/mnt/disk";
  mounts[2].mountPoint = "/mnt/disk/inner/";
  mounts[3].mountPoint = "/mnt/diskette";
  EXPECT_EQ(MountPointOf("/mnt/disk/a/b", mounts), "/mnt/disk");
  EXPECT_EQ(MountPointOf("/mnt/disk", mounts), "/mnt/disk");
  // The mount point was listed with a slash at its end and is answered without it. Both
  // "/mnt/disk" and "/" also contain this path, but the longest match wins.
  EXPECT_EQ(MountPointOf("/mnt/disk/inner/x", mounts), "/mnt/disk/inner");
  EXPECT_EQ(MountPointOf("/mnt/disk2/x", mounts), "/");  // a longer name is not a child
  // With an empty mount table the answer falls back to the root.
  EXPECT_EQ(MountPointOf("/home/ana", {}), "/");
  EXPECT_TRUE(IsWithin("/home/ana/.local/share/Trash", "/home/ana"));
  EXPECT_TRUE(IsWithin("/home/ana", "/home/ana"));
  EXPECT_TRUE(IsWithin("/x", "/"));
  EXPECT_FALSE(IsWithin("/home/anabel", "/home/ana"));
  EXPECT_FALSE(IsWithin("/home", "/home/ana"));
}

TEST(TrashTest, EmptyingRunsTheDesktopToolAndWaits) {
  struct Case {
    std::string tool;
    Result<void> (*empty)();
    std::vector<std::string> argv;
  };
  for (const Case& c : std::vector<Case>{
           {"gio", &on_linux::emptyTrash, {"gio", "trash", "--empty"}},
           {"osascript",
            &on_macos::emptyTrash,
            {"osascript", "-e", "tell application \"Finder\" to empty trash"}},
       }) {
    StandinTools tools({c.tool});
    tools.Hold();
    // The call below blocks this thread until the tool ends, so another thread has to release it.
    // It waits for the record first, which proves that the tool had started and was being held.
    std::thread releaser([&] {
      tools.AwaitRecords(1);
      tools.Release();
    });
    auto r = c.empty();
    EXPECT_TRUE(r.ok()) << r.error();
    // Checked before the join: the count is 1 at this point only if the call waited for the tool
    // to end.
    EXPECT_EQ(tools.Finished(), 1u) << "returned before " << c.tool << " ended";
    releaser.join();
    EXPECT_EQ(tools.Records(), (std::vector<std::vector<std::string>>{c.argv}));

    // This second set puts its own folder on PATH and clears the hold variable that the first set
    // left on, so the failing tool exits without waiting for a release.
    StandinTools failing({c.tool});
    failing.ExitWith(1);
    auto refused = c.empty();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), c.tool + " exited with status 1");
  }
}

}  // namespace
}  // namespace orvane
