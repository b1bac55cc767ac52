// The Trash keeps the bytes of what was moved to it until it is emptied, and an emptying takes
// exactly what it held out of the scanned tree; the unseen space is asked of whole volumes only.
// A real App on a real temporary tree, with stand-in `gio` tools on a temporary PATH.
#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "app/app.h"
#include "system/standin_tools.h"

namespace orvane {
namespace {

using json = nlohmann::json;
using testing::ScopedEnv;
using testing::StandinTools;
using testing::TempDir;

/// What the real du says `path` takes on disk: what the tree's total of it must be.
uint64_t du(const std::string& path) {
  std::string out;
  FILE* p = ::popen(("du -sx --block-size=1 '" + path + "'").c_str(), "r");
  char buf[256];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  if (p) ::pclose(p);
  return std::stoull(out);
}

/// A tool of our own in `dir`: a shell script that does what the real one would.
void writeTool(const std::string& dir, const std::string& name, const std::string& body) {
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/" + name) << "#!/bin/sh\n" << body;
  std::filesystem::permissions(dir + "/" + name, std::filesystem::perms::owner_all);
}

class AppSpaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = dir.path() + "/drive";
    trash = root + "/home/.local/share/Trash";
    std::filesystem::create_directories(root + "/sub");
    std::filesystem::create_directories(root + "/home");
    std::ofstream(root + "/top.bin") << std::string(5000, 'a');
    std::ofstream(root + "/sub/inner.bin") << std::string(9000, 'b');
  }
  void scan() {
    ASSERT_TRUE(app->ScanFolder(root).ok());
    app->WaitForBackgroundScans();
  }
  json contents(const std::string& path) {
    auto c = app->GetFolderContents(path);
    return c ? json::parse(c->text) : json();
  }
  json answer(const Result<RawJson>& r) {
    EXPECT_TRUE(r.ok()) << r.error();
    return r ? json::parse(r->text) : json();
  }

  TempDir dir;
  std::string root, trash;
  std::shared_ptr<App> app = std::make_shared<App>(std::make_shared<Scanner>());
  ScopedEnv home{"HOME", dir.path() + "/drive/home"};
  ScopedEnv xdg{"XDG_DATA_HOME", std::nullopt};
};

TEST_F(AppSpaceTest, EmptyingTakesExactlyWhatTheTrashHeldOutOfTheTree) {
  std::filesystem::create_directories(trash + "/files/old");
  std::filesystem::create_directories(trash + "/info");
  std::ofstream(trash + "/files/old/a.bin") << std::string(20000, 'c');
  std::ofstream(trash + "/files/b.bin") << std::string(3000, 'd');
  std::ofstream(trash + "/info/old.trashinfo") << "[Trash Info]\nPath=/x/old\n";
  std::ofstream(trash + "/info/b.bin.trashinfo") << "[Trash Info]\nPath=/x/b.bin\n";
  scan();
  uint64_t held = 0;
  for (const char* entry :
       {"/files/old", "/files/b.bin", "/info/old.trashinfo", "/info/b.bin.trashinfo"})
    held += du(trash + entry);
  const uint64_t before = contents(root)["totalSize"];
  EXPECT_EQ(before, du(root));

  json info = answer(app->GetTrashInfo(root + "/sub"));
  EXPECT_EQ(info["path"], trash);
  EXPECT_EQ(info["size"], held);
  EXPECT_EQ(info["items"], 2);

  {
    // A refusal changes nothing.
    StandinTools tools({"gio"});
    tools.ExitWith(1);
    auto refused = app->EmptyTrash();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "gio exited with status 1");
    EXPECT_EQ(contents(root)["totalSize"], before);
  }
  {
    // gio reports success without a Trash service, and nothing goes: the tree stays, and the
    // page is told.
    StandinTools tools({"gio"});
    auto idle = app->EmptyTrash();
    ASSERT_FALSE(idle.ok());
    EXPECT_EQ(idle.error(),
              "the Trash was not emptied: the desktop's Trash service removed nothing");
    EXPECT_EQ(tools.Records(),
              (std::vector<std::vector<std::string>>{{"gio", "trash", "--empty"}}));
    EXPECT_EQ(contents(root)["totalSize"], before);
  }
  // A gio that empties the home Trash, as the real one does with its service running.
  const std::string bin = dir.path() + "/gio-bin";
  writeTool(bin, "gio",
            "rm -rf \"$HOME/.local/share/Trash/files/\"* \"$HOME/.local/share/Trash/info/\"*\n");
  ScopedEnv path{"PATH", bin + ":/usr/bin:/bin"};
  json emptied = answer(app->EmptyTrash());
  EXPECT_EQ(emptied["size"], held);
  EXPECT_EQ(emptied["items"], 2);
  EXPECT_EQ(contents(root)["totalSize"], before - held);
  EXPECT_EQ(contents(root)["totalSize"], du(root));
  EXPECT_TRUE(contents(trash + "/files")["entries"].is_null());
  EXPECT_TRUE(contents(trash + "/info")["entries"].is_null());
  EXPECT_EQ(answer(app->GetTrashInfo(root))["size"], 0);
}

TEST_F(AppSpaceTest, AMoveKeepsTheBytesInTheTrashFolderOfTheTree) {
  scan();
  EXPECT_EQ(contents(root)["totalSize"], du(root));
  // A gio that moves as the real one does, into the home Trash (made by the first move).
  const std::string bin = dir.path() + "/gio-bin";
  writeTool(bin, "gio",
            "t=\"$HOME/.local/share/Trash\"\n"
            "mkdir -p \"$t/files\" \"$t/info\"\n"
            "mv \"$3\" \"$t/files/\"\n");
  ScopedEnv path{"PATH", bin + ":/usr/bin:/bin"};

  auto moved = app->MoveToTrash(root + "/sub");
  ASSERT_TRUE(moved.ok()) << moved.error();
  // Nothing was freed: the tree still holds every byte the disk does, in the Trash.
  EXPECT_EQ(contents(root)["totalSize"], du(root));
  json files = contents(trash + "/files");
  ASSERT_TRUE(files["entries"].is_array()) << files.dump();
  EXPECT_EQ(files["entries"][0]["name"], "sub");
  EXPECT_EQ(answer(app->GetTrashInfo(root))["items"], 1);
}

TEST_F(AppSpaceTest, UnseenSpaceIsAskedOfAFinishedScanOfAWholeVolume) {
  auto unscanned = app->GetUnseenSpace(root);
  ASSERT_FALSE(unscanned.ok());
  EXPECT_EQ(unscanned.error(), "no finished scan of " + root);
  scan();
  auto folder = app->GetUnseenSpace(root);
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), root + " is not a whole volume");
  EXPECT_FALSE(app->GetUnseenSpace("relative").ok());
}

}  // namespace
}  // namespace orvane
