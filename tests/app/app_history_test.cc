// Kept scans through App: a finished scan is kept after its final listing, a cancelled one is
// not, a failed keep is told once, and the next run opens the kept tree and acts on the disk
// only where the scanned root is still the same folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "app/app.h"
#include "base/json_text.h"
#include "history/kept_store.h"
#include "scan/export_fixtures.h"
#include "scan/scanner.h"
#include "support/temp_dir.h"
#include "system/standin_tools.h"
#include "update/recorder_host.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using testing::RecorderHost;
using testing::TempDir;

class AppHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = dir.path() + "/data";
    fs::create_directories(root + "/docs/deep");
    std::ofstream(root + "/docs/report.txt") << std::string(5000, 'x');
    std::ofstream(root + "/docs/deep/note") << "note";
    std::ofstream(root + "/top.bin") << std::string(20000, 'y');
    store = std::make_shared<KeptStore>(dir.path() + "/kept/scans");
  }

  // An App as a run of the program has it, with its page host recording events.
  std::shared_ptr<App> Run(std::shared_ptr<RecorderHost>& host,
                           std::shared_ptr<Scanner> scanner = std::make_shared<Scanner>()) {
    auto app = std::make_shared<App>(std::move(scanner));
    host = std::make_shared<RecorderHost>();
    app->startup(HostContext{host, CancelScope::Make()});
    app->SetKeptStore(store);
    return app;
  }

  json Kept(App& app, const std::string& of) {
    auto listed = app.GetKeptScans(of);
    EXPECT_TRUE(listed.ok()) << listed.error();
    return listed.ok() ? ParseJson(listed->text) : json();
  }

  static std::vector<std::string> Names(const RecorderHost& host) {
    std::vector<std::string> out;
    for (const auto& [name, args] : host.events()) out.push_back(name);
    return out;
  }

  TempDir dir;
  std::string root;
  std::shared_ptr<KeptStore> store;
};

TEST_F(AppHistoryTest, AFinishedScanIsKeptAfterItsFinalListingAndOpensInTheNextRun) {
  std::shared_ptr<RecorderHost> host;
  auto first = Run(host);
  ASSERT_TRUE(first->ScanFolder(root).ok());
  first->WaitForBackgroundScans();
  const auto names = Names(*host);
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.back(), "kept:saved");
  EXPECT_EQ(names[names.size() - 2], "scan:contents");  // the final listing went out first
  const json saved = ParseJson(host->events().back().second)[0];
  EXPECT_EQ(saved["root"], root);

  json kept = Kept(*first, root);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0]["id"], saved["id"]);
  EXPECT_EQ(kept[0]["root"], root);
  EXPECT_EQ(kept[0]["entries"], 6);  // the root, docs, deep and three files
  const json live = ParseJson(first->GetFolderContents(root)->text);
  EXPECT_EQ(kept[0]["totalSize"], live["totalSize"]);
  EXPECT_GT(kept[0]["fileBytes"].get<uint64_t>(), 0u);
  EXPECT_GT(kept[0]["volumeUsed"].get<uint64_t>(), 0u);
  EXPECT_EQ(Kept(*first, "").size(), 1u);
  EXPECT_EQ(Kept(*first, "/elsewhere"), json::array());
  EXPECT_EQ(first->GetKeptScanInfo(root).text, "null");  // a fresh scan

  // The next run: nothing is cached until the kept scan is opened.
  std::shared_ptr<RecorderHost> host2;
  auto second = Run(host2);
  EXPECT_FALSE(second->GetFolderContents(root).ok());
  auto opened = second->OpenKeptScan(kept[0]["id"]);
  ASSERT_TRUE(opened.ok()) << opened.error();
  const json top = ParseJson(opened->text);
  EXPECT_EQ(top["totalSize"], live["totalSize"]);
  EXPECT_EQ(top["entries"].size(), live["entries"].size());
  EXPECT_TRUE(second->GetFolderListing(root + "/docs").ok());
  const json info = ParseJson(second->GetKeptScanInfo(root).text);
  EXPECT_EQ(info["id"], kept[0]["id"]);
  EXPECT_EQ(info["scannedAt"], kept[0]["scannedAt"]);
  EXPECT_EQ(second->GetImportedScans().text, "null");  // not an imported file

  // A fresh scan of the root ends the kept tree's turn, and is kept beside it.
  ASSERT_TRUE(second->RescanDrive(root).ok());
  second->WaitForBackgroundScans();
  EXPECT_EQ(second->GetKeptScanInfo(root).text, "null");
  EXPECT_EQ(Kept(*second, root).size(), 2u);

  EXPECT_EQ(second->OpenKeptScan("no-such-scan").error(), kKeptScanNotFound);
  EXPECT_EQ(second->OpenKeptScan("../../etc/passwd").error(), kKeptScanNotFound);
  ASSERT_TRUE(second->ForgetKeptScan(kept[0]["id"]).ok());
  EXPECT_EQ(Kept(*second, root).size(), 1u);
  ASSERT_TRUE(second->ForgetAllKeptScans().ok());
  EXPECT_EQ(Kept(*second, ""), json::array());
}

TEST_F(AppHistoryTest, ACancelledScanIsNotKept) {
  auto scanner = std::make_shared<Scanner>();
  // The scan is cancelled just before it would offer its tree: it never finishes.
  scanner->setCacheStoreHookForTest(
      [raw = scanner.get()](const std::string&) { raw->CancelScan(); });
  std::shared_ptr<RecorderHost> host;
  auto app = Run(host, scanner);
  ASSERT_TRUE(app->ScanFolder(root).ok());
  app->WaitForBackgroundScans();
  EXPECT_EQ(Kept(*app, root), json::array());
  for (const auto& name : Names(*host)) EXPECT_NE(name.rfind("kept:", 0), 0u) << name;
}

TEST_F(AppHistoryTest, AFailedKeepIsToldOnceAndTheScanStands) {
  // A symbolic link where the folder should be: never followed, so the keep fails.
  fs::create_directories(dir.path() + "/kept");
  fs::create_directory(dir.path() + "/elsewhere");
  fs::create_directory_symlink(dir.path() + "/elsewhere", dir.path() + "/kept/scans");
  std::shared_ptr<RecorderHost> host;
  auto app = Run(host);
  ASSERT_TRUE(app->ScanFolder(root).ok());
  app->WaitForBackgroundScans();
  int failed = 0;
  for (const auto& [name, args] : host->events()) {
    EXPECT_NE(name, "kept:saved");
    if (name != "kept:failed") continue;
    ++failed;
    const json e = ParseJson(args)[0];
    EXPECT_EQ(e["root"], root);
    EXPECT_EQ(e["error"], dir.path() + "/kept/scans is a symbolic link: not followed");
  }
  EXPECT_EQ(failed, 1);
  EXPECT_TRUE(fs::is_empty(dir.path() + "/elsewhere"));
  EXPECT_TRUE(app->IsDriveScanned(root));
  EXPECT_TRUE(app->GetFolderContents(root).ok());
}

TEST_F(AppHistoryTest, DiskActionsOnAKeptTreeWorkOnlyOnTheSameRoot) {
  std::shared_ptr<RecorderHost> host;
  auto first = Run(host);
  ASSERT_TRUE(first->ScanFolder(root).ok());
  first->WaitForBackgroundScans();
  const std::string id = Kept(*first, root)[0]["id"];

  testing::StandinTools tools({"xdg-open", "gio", "gdbus"});
  std::shared_ptr<RecorderHost> host2;
  auto second = Run(host2);
  ASSERT_TRUE(second->OpenKeptScan(id).ok());
  ASSERT_TRUE(second->OpenFile(root + "/docs/report.txt").ok());
  auto records = tools.AwaitRecords(1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].back(), root + "/docs/report.txt");
  EXPECT_FALSE(second->OpenFile(root + "/docs/gone.txt").ok());
  // The root replaced by another folder of the same name: nothing there is what was scanned.
  fs::rename(root, dir.path() + "/moved");
  fs::create_directories(root + "/docs");
  std::ofstream(root + "/docs/report.txt") << "another";
  auto refused = second->OpenFile(root + "/docs/report.txt");
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("is no longer the folder that was scanned"), std::string::npos)
      << refused.error();
  EXPECT_TRUE(tools.AwaitFinished(1));
  EXPECT_EQ(tools.Records().size(), 1u);
}

TEST_F(AppHistoryTest, ADamagedKeptScanIsRefusedAndTheProgramGoesOn) {
  std::shared_ptr<RecorderHost> host;
  auto app = Run(host);
  ASSERT_TRUE(app->ScanFolder(root).ok());
  app->WaitForBackgroundScans();
  const std::string id = Kept(*app, root)[0]["id"];
  const std::string file = store->FileOf(id);
  fs::resize_file(file, fs::file_size(file) - 7);
  std::shared_ptr<RecorderHost> host2;
  auto next = Run(host2);
  auto opened = next->OpenKeptScan(id);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().rfind("kept scan damaged: " + file + " at byte ", 0), 0u)
      << opened.error();
  EXPECT_FALSE(next->GetFolderContents(root).ok());
  EXPECT_EQ(next->GetKeptScanInfo(root).text, "null");
  EXPECT_EQ(Kept(*next, root).size(), 1u);  // still listed, to be forgotten
}

TEST_F(AppHistoryTest, AVolumeCardCarriesTheDateOfItsNewestKeptScan) {
  auto slash = testing::ImportString("[1,1,{},[{\"name\":\"/\"},{\"name\":\"f\",\"dsize\":1}]]");
  ASSERT_TRUE(slash.ok()) << slash.error();
  ASSERT_TRUE(store->Keep(*slash->tree, {.scannedAt = 1700000000}).ok());
  ASSERT_TRUE(store->Keep(*slash->tree, {.scannedAt = 1765375323}).ok());
  std::shared_ptr<RecorderHost> host;
  auto app = Run(host);
  auto drives = app->GetDrives();
  ASSERT_TRUE(drives.ok()) << drives.error();
  bool sawRoot = false;
  for (const DriveInfo& d : *drives) {
    EXPECT_EQ(d.keptScanAt, d.path == "/" ? 1765375323 : 0) << d.path;
    sawRoot = sawRoot || d.path == "/";
  }
  if (!sawRoot) GTEST_SKIP() << "this machine lists no volume at /";
}

}  // namespace
}  // namespace orvane
