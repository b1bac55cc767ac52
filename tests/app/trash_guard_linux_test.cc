// Moves to the Trash, opens and rescans of entries whose way changed since the scan, with real
// mounts and the real `gio trash` on a loop-mounted ext4 volume (gio needs a real file system
// for the volume's .Trash-UID folder): an entry that holds another volume's mount point is never
// moved (the Trash would carry that volume, and emptying it would delete its files), and a path
// through a folder replaced by a symbolic link reaches nothing behind the link.
//
// Mounts need a private mount namespace: the outer test starts this test program again under
// `unshare -m` to run the inner one there, as the pseudo-mount test does.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/app.h"
#include "app/child_process.h"
#include "system/standin_tools.h"

namespace orvane {
namespace {

constexpr const char* kInsideNamespace = "ORVANE_INSIDE_TRASH_NAMESPACE";

TEST(TrashGuard, RefusesWhatChangedSinceTheScan) {
  if (testing::ChildProcess probe({"unshare", "-m", "true"}); probe.Wait() != 0)
    GTEST_SKIP() << "no private mount namespace here (unshare -m needs privileges)";
  if (testing::ChildProcess probe({"sh", "-c", "command -v gio && command -v mkfs.ext4"});
      probe.Wait() != 0)
    GTEST_SKIP() << "gio or mkfs.ext4 is missing";
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  testing::ChildProcess inner({"unshare", "-m", "--propagation", "private", self,
                               "--gtest_filter=TrashGuardInsideNamespace.*"},
                              {std::string(kInsideNamespace) + "=1"});
  int status = inner.Wait();
  std::string out = inner.ReadAll(1);
  ASSERT_TRUE(WIFEXITED(status)) << out;
  EXPECT_EQ(WEXITSTATUS(status), 0) << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

TEST(TrashGuardInsideNamespace, OnALoopMountedVolume) {
  if (!std::getenv(kInsideNamespace)) GTEST_SKIP() << "runs inside the namespace of the test above";
  testing::TempDir work;
  const std::string stage = work / "stage";
  for (const char* d : {"keep/inner", "docs", "elsewhere"})
    std::filesystem::create_directories(stage + "/" + d);
  std::ofstream(stage + "/docs/readme.txt") << "the scanned file";
  std::ofstream(stage + "/elsewhere/readme.txt") << "a file the scan never saw there";
  std::ofstream(stage + "/plain.txt") << "moved for real";
  const std::string image = work / "volume.img";
  std::filesystem::resize_file((std::ofstream(image), image), 8 << 20);
  const std::string vol = work / "vol";
  std::filesystem::create_directory(vol);
  ASSERT_EQ(std::system(("mkfs.ext4 -q -F -d '" + stage + "' '" + image + "' >/dev/null 2>&1 && " +
                         "mount -o loop '" + image + "' '" + vol + "'")
                            .c_str()),
            0);
  // Another volume mounted further down a folder.
  const std::string inner = vol + "/keep/inner";
  ASSERT_EQ(mount("below", inner.c_str(), "tmpfs", 0, "size=64k"), 0) << strerror(errno);
  std::ofstream(inner + "/precious") << "on the tmpfs";

  auto app = App::NewApp();
  ASSERT_TRUE(app->ScanFolder(vol).ok());
  app->WaitForBackgroundScans();
  testing::StandinTools tools({"xdg-open", "gdbus"});
  testing::ScopedEnv path("PATH", std::string(getenv("PATH")) + ":/usr/bin:/bin");  // real gio

  // 1. An entry that holds a mount point, or is one, stays where it is.
  auto held = app->MoveToTrash(vol + "/keep");
  ASSERT_FALSE(held.ok());
  EXPECT_EQ(held.error(), "cannot move " + vol + "/keep to the Trash: it holds the volume " +
                              "mounted at " + inner);
  EXPECT_EQ(app->MoveToTrash(inner).error(), "cannot move a volume to the Trash: " + inner);
  EXPECT_TRUE(Exists(inner + "/precious"));
  EXPECT_FALSE(Exists(vol + "/.Trash-0/files/keep"));
  // Shown in the file manager it may be: the scan saw it as the other volume it is.
  auto shown = app->OpenInExplorer(inner);
  EXPECT_TRUE(shown.ok()) << shown.error();

  // 2. A folder on the way replaced by a symbolic link: nothing behind the link is touched.
  std::filesystem::rename(vol + "/docs", vol + "/docs.old");
  std::filesystem::create_directory_symlink(vol + "/elsewhere", vol + "/docs");
  const std::string through = vol + "/docs/readme.txt";
  const std::string changed = through + " is not what the scan saw: docs is now a symbolic link";
  EXPECT_EQ(app->MoveToTrash(through).error(), changed);
  EXPECT_EQ(app->OpenFile(through).error(), changed);
  EXPECT_EQ(app->OpenInExplorer(through).error(), changed);
  EXPECT_EQ(app->MoveToTrash(vol + "/docs").error(),
            vol + "/docs is not what the scan saw: docs is now a symbolic link");
  EXPECT_EQ(app->RescanFolder(vol + "/docs").error(),
            "cannot rescan " + vol + "/docs: docs is now a symbolic link");
  EXPECT_TRUE(Exists(vol + "/elsewhere/readme.txt"));
  // The only tool started: the file manager's, for the mount point.
  auto started = tools.AwaitRecords(1);
  ASSERT_EQ(started.size(), 1u);
  std::string argv;
  for (const auto& a : started[0]) argv += a + " ";
  EXPECT_NE(argv.find("keep/inner"), std::string::npos) << argv;

  // 3. What is as the scan saw it goes to the volume's Trash through the real gio, also when a
  // scan of the folder around the volume is cached too: the volume's own tree answers for it.
  ASSERT_TRUE(app->ScanFolder(work.path()).ok());
  app->WaitForBackgroundScans();
  auto moved = app->MoveToTrash(vol + "/plain.txt");
  EXPECT_TRUE(moved.ok()) << moved.error();
  EXPECT_TRUE(Exists(vol + "/.Trash-0/files/plain.txt"));
  EXPECT_FALSE(Exists(vol + "/plain.txt"));

  // 4. The root itself replaced: a folder of the same name is not the one scanned.
  ASSERT_EQ(umount2(inner.c_str(), MNT_DETACH), 0);
  ASSERT_EQ(umount2(vol.c_str(), MNT_DETACH), 0);
  std::ofstream(vol + "/plain.txt") << "another folder's file";
  EXPECT_EQ(app->OpenFile(vol + "/plain.txt").error(),
            vol + "/plain.txt is not what the scan saw: " + vol +
                " is no longer the folder that was scanned");
}

}  // namespace
}  // namespace orvane
