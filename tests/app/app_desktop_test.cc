// What App hands to the desktop, read through a fake that records the calls: one clean path per
// action, nothing once a check refuses, and the cached tree changed only by a move that worked.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/app.h"
#include "support/fake_desktop.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using Call = testing::FakeDesktop::Call;

// Calls App directly, with a fake desktop in place of the system's tools, on a folder scanned once
// in SetUp. Tests pass paths to the desktop actions, then compare the fake's recorded calls and
// App's cached listing. SetUp waits for the background scan, so each test starts from a finished
// tree.
class AppDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = dir.path() + "/drive";
    std::filesystem::create_directories(root + "/sub");
    std::ofstream(root + "/sub/inner.bin") << std::string(9000, 'b');
    ASSERT_TRUE(app->ScanFolder(root).ok());
    app->WaitForBackgroundScans();
  }
  bool listed(const std::string& folder, const std::string& name) {
    auto contents = app->GetFolderContents(folder);
    EXPECT_TRUE(contents.ok()) << contents.error();
    // The quotes are part of the search, so a longer name that ends in the same text, such as
    // "dinner.bin", does not match.
    return contents && contents->text.find("\"" + name + "\"") != std::string::npos;
  }

  testing::TempDir dir;
  std::string root;
  // Declared before app, whose initializer uses it.
  std::shared_ptr<testing::FakeDesktop> desktop = std::make_shared<testing::FakeDesktop>();
  std::shared_ptr<App> app = std::make_shared<App>(std::make_shared<Scanner>(), desktop);
};

TEST_F(AppDesktopTest, EachActionHandsOverTheOneCleanPathItChecked) {
  const std::string inner = root + "/sub/inner.bin";
  ASSERT_TRUE(app->OpenInExplorer(root + "//sub/./inner.bin").ok());
  ASSERT_TRUE(app->OpenFile(root + "/sub/../sub/inner.bin").ok());
  ASSERT_TRUE(app->OpenFile(root + "/sub/").ok());
  app->OpenFullDiskAccessSettings();
  EXPECT_EQ(desktop->Calls(), (std::vector<Call>{{"Reveal", inner},
                                                 {"OpenFile", inner},
                                                 {"OpenFile", root + "/sub"},
                                                 {"OpenFullDiskAccessSettings", ""}}));
}

TEST_F(AppDesktopTest, ARefusedPathReachesNoTool) {
  // The explicit length 7 keeps the zero byte inside the third path; without it the literal would
  // end at "/sub", a folder that exists.
  for (const std::string& path :
       {std::string(""), std::string("sub/inner.bin"), root + std::string("/sub\0/x", 7),
        std::string("/"), root + "/sub/missing"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(app->MoveToTrash(path).ok());
    // The file system root is refused for the trash, but showing it is not tested as an error.
    if (path != "/") {
      EXPECT_FALSE(app->OpenInExplorer(path).ok());
    }
  }
  EXPECT_TRUE(desktop->Calls().empty());
}

TEST_F(AppDesktopTest, TheTreeLosesAnEntryOnlyOnceTheDesktopMovedIt) {
  const std::string inner = root + "/sub/inner.bin";
  desktop->FailWith("MoveToTrash", "Operation not permitted");
  auto refused = app->MoveToTrash(inner + "/");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Operation not permitted");
  EXPECT_TRUE(listed(root + "/sub", "inner.bin"));

  desktop->FailWith("MoveToTrash", "");
  ASSERT_TRUE(app->MoveToTrash(inner).ok());
  EXPECT_FALSE(listed(root + "/sub", "inner.bin"));
  // The refused move was recorded too, and its trailing slash had been removed before the desktop
  // received the path.
  EXPECT_EQ(desktop->Calls(), (std::vector<Call>{{"MoveToTrash", inner}, {"MoveToTrash", inner}}));
}

}  // namespace
}  // namespace orvane
