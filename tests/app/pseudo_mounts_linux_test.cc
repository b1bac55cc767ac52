// Kernel pseudo file systems and automount points inside a scanned folder, with a real mount:
// listed as folders without children and never opened. Opening an automount point is what
// mounts it (and, for an unreachable network share, blocks the walker), so "never opened" is
// what is checked, through inotify's open events on the mount point.
//
// A mount needs a private mount namespace: the outer test starts this test program again
// under `unshare -m` to run the inner one there. This kernel has no autofs, so the mount is
// mqueue, another type of the pseudo list; the walker treats every listed type alike, by its
// device, checked without triggering a mount before the folder is opened.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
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
#include "app/mount_namespace.h"
#include "base/json_text.h"
#include "system/standin_tools.h"

namespace orvane {
namespace {

using testing::kInsideNamespace;

// The program's wiring on this machine's own mount table: /proc and /sys are never walked.
TEST(PseudoMounts, ProcAndSysAreNotWalkedByTheProgram) {
  auto app = App::NewApp();
  for (const char* root : {"/proc", "/sys"}) {
    ASSERT_TRUE(app->ScanFolder(root).ok());
    app->WaitForBackgroundScans();
    auto listing = app->GetFolderContents(root);
    ASSERT_TRUE(listing.ok()) << root;
    EXPECT_EQ(ParseJson(listing->text)["entries"], nullptr) << root;
  }
}

TEST(PseudoMounts, AreListedButNeverOpened) {
  testing::RunInMountNamespace("PseudoMountsInsideNamespace.*");
}

TEST(PseudoMountsInsideNamespace, ListedWithoutChildrenAndNeverOpened) {
  if (!std::getenv(kInsideNamespace)) GTEST_SKIP() << "runs inside the namespace of the test above";
  testing::TempDir dir;
  const std::string root = dir.path();
  std::filesystem::create_directory(root + "/plain");
  std::ofstream(root + "/plain/file") << std::string(10000, 'x');
  const std::string mountPoint = root + "/auto";
  std::filesystem::create_directory(mountPoint);
  ASSERT_EQ(mount("none", mountPoint.c_str(), "mqueue", 0, nullptr), 0) << strerror(errno);

  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, mountPoint.c_str(), IN_OPEN), 0);

  // The program's own wiring: the pseudo list comes from the system layer's mount table.
  auto app = App::NewApp();
  ASSERT_TRUE(app->ScanFolder(root).ok());
  app->WaitForBackgroundScans();
  auto listing = app->GetFolderContents(root);
  ASSERT_TRUE(listing.ok()) << listing.error();
  auto json = ParseJson(listing->text);
  ASSERT_EQ(json["entries"].size(), 2u) << listing->text;
  EXPECT_EQ(json["entries"][0]["name"], "auto");
  EXPECT_EQ(json["entries"][0]["isDir"], true);
  EXPECT_EQ(json["entries"][0]["itemCount"], 0);
  EXPECT_EQ(json["entries"][1]["name"], "plain");
  EXPECT_EQ(json["entries"][1]["itemCount"], 1);

  char events[4096];
  ssize_t got = read(watch, events, sizeof events);
  EXPECT_EQ(got, -1) << "the mount point was opened";
  close(watch);
  umount(mountPoint.c_str());
}

}  // namespace
}  // namespace orvane
