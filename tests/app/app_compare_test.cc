// Comparing with an earlier scan through the bound methods: real scans of a temporary folder,
// changed between them on disk, against a store of kept scans that holds exports of the trees.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "app/program.h"
#include "bridge/bridge_client.h"
#include "scan/export_fixtures.h"
#include "scan/scan_import.h"
#include "scan/tree.h"
#include "support/temp_dir.h"
#include "support/walk_gate.h"

namespace orvane {
namespace {

using testing::BridgeClient;
using testing::TempDir;
using json = nlohmann::json;

// Runs App inside a served program and talks to it through a bridge client, so arguments and
// replies travel as JSON as they do for a page. The fixture writes a small folder, and tests
// alternate disk edits with scans, put exports of the cached tree into an in-memory store, and
// check the changes reported by listings, treemap and change summary. The fixture shares the store
// and the scanner with App, which lets a test add kept scans or count reads without the bridge. A
// background scan has to end before its tree is exported or its final listing is read.
class NoHttp : public HttpClient {
 public:
  Result<HttpResponse> Get(const std::string&, const HttpLimits&) override {
    return Error{"no network in this test"};
  }
};

const EmbeddedFile kPage[] = {{"index.html", "text/html; charset=utf-8", "<html></html>"}};

/// Kept scans held as export texts, as the store keeps them on disk.
class KeptExports : public App::EarlierScans {
 public:
  // The text is filed under the id before the scan is moved from. Inserting at the front and then
  // sorting stably puts the latest addition first among scans with equal dates.
  void Keep(App::EarlierScan scan, std::string text) {
    std::lock_guard lock(mu_);
    texts_[scan.id] = std::move(text);
    scans_.insert(scans_.begin(), std::move(scan));
    std::stable_sort(scans_.begin(), scans_.end(),
                     [](const auto& a, const auto& b) { return a.scannedAt > b.scannedAt; });
  }
  std::vector<App::EarlierScan> List(const std::string& root) override {
    std::lock_guard lock(mu_);
    std::vector<App::EarlierScan> out;
    for (const auto& s : scans_)
      if (s.root == root) out.push_back(s);
    return out;
  }
  // The text is copied under the lock and parsed after it is released, so a slow import does not
  // block List or the counter. The count rises before parsing: it tells that a read has begun, not
  // that the tree is ready. An unknown id is refused without being counted.
  Result<std::shared_ptr<const Tree>> Open(const std::string& id) override {
    std::string text;
    {
      std::lock_guard lock(mu_);
      auto it = texts_.find(id);
      if (it == texts_.end()) return Error{"kept scan not found"};
      text = it->second;
      ++opened;
      openedChanged.notify_all();
    }
    auto imported = testing::ImportString(text);
    if (!imported) return Error{imported.error()};
    imported->tree->markComplete();
    return std::shared_ptr<const Tree>(imported->tree);
  }
  int opened = 0;  // guarded by mu_
  /// Until `n` trees have been read; false when that never happens (the test then fails).
  bool WaitUntilOpened(int n) {
    std::unique_lock lock(mu_);
    // The predicate is tested before the first wait, so a read that happened before this call
    // still counts and its earlier notification is not missed.
    return openedChanged.wait_for(lock, std::chrono::seconds(60), [&] { return opened >= n; });
  }
  int Opened() {
    std::lock_guard lock(mu_);
    return opened;
  }

 private:
  std::condition_variable openedChanged;
  std::mutex mu_;
  std::vector<App::EarlierScan> scans_;  // newest first
  std::map<std::string, std::string> texts_;
};

class AppCompareTest : public ::testing::Test {
 protected:
  // The server must be started before the client is given its port, and root must be set before
  // write() builds paths from it. If MakeProgram fails, the assertion leaves program empty, which
  // TearDown allows for.
  void SetUp() override {
    UpdateOptions updateOptions;
    updateOptions.http = std::make_shared<NoHttp>();
    updateOptions.restartArgv = {"/bin/true"};
    kept = std::make_shared<KeptExports>();
    scanner = std::make_shared<Scanner>(gate);
    auto app = std::make_shared<App>(scanner);
    app->SetEarlierScans(kept);
    auto made = MakeProgram(
        {.files = kPage, .app = app, .updates = std::make_shared<UpdateService>(updateOptions)});
    ASSERT_TRUE(made.ok()) << made.error();
    program = std::move(*made);
    program.server->Start();
    client = std::make_unique<BridgeClient>(program.server->port(), program.server->token());
    root = dir.path() + "/drive";
    std::filesystem::create_directories(root + "/sub");
    std::filesystem::create_directories(root + "/old");
    write("grows.bin", 10000);
    write("stays.bin", 3000);
    write("sub/inner.bin", 9000);
    write("old/leaving.bin", 20000);
  }
  void TearDown() override {
    // Background scans are waited for before the program ends. A walk still held at the gate would
    // block here, so a test that closes the gate must open it again.
    if (program.app) program.app->WaitForBackgroundScans();
    if (program.server) EndProgram(program);
  }

  void write(const std::string& rel, size_t bytes) {
    std::ofstream(root + "/" + rel, std::ios::trunc) << std::string(bytes, 'x');
  }
  // A failed call yields a null JSON value, the same as a genuine null result, but the failure is
  // already recorded, so a test that expects null cannot pass by accident.
  json ResultOf(const std::string& name, const json& args) {
    auto reply = client->Call(name, DumpJson(args));
    EXPECT_TRUE(reply.isResult()) << name << ": " << reply.body.dump();
    return reply.isResult() ? reply.result() : json();
  }
  std::string ErrorText(const std::string& name, const json& args) {
    auto reply = client->Call(name, DumpJson(args));
    EXPECT_TRUE(reply.isError()) << name << ": " << reply.body.dump();
    return reply.isError() ? reply.error() : "";
  }
  // The first call scans the folder and later ones rescan it. It returns after the background work
  // is done, so it cannot be used while the gate holds a walk.
  void Scan() {
    ResultOf(scanned ? "main.App.RescanDrive" : "main.App.ScanFolder", {root});
    program.app->WaitForBackgroundScans();
    scanned = true;
  }
  /// Keeps the current tree of the root as the store would after its scan.
  void KeepCurrent(const std::string& id, int64_t scannedAt) {
    auto tree = scanner->CachedTree(root);
    ASSERT_TRUE(tree);
    const Bytes total = tree->node(tree->root()).sizes();
    kept->Keep({.id = id,
                .root = root,
                .scannedAt = scannedAt,
                .entries = 7,
                .totalSize = total.disk,
                .totalApparentSize = total.apparent},
               testing::ExportToString(*tree, {.rootName = root, .timestamp = scannedAt}));
  }
  /// Row name (with "/gone" for a gone row) -> its index in the listing.
  static std::map<std::string, size_t> Rows(const json& listing) {
    // A file name cannot contain a slash, so the suffix keeps a gone row apart from a present
    // entry of the same name.
    std::map<std::string, size_t> at;
    for (size_t i = 0; i < listing["names"].size(); ++i)
      at[listing["names"][i].get<std::string>() +
         ((listing["flags"][i].get<int>() & kListingGone) ? "/gone" : "")] = i;
    return at;
  }

  // Declared first and so destroyed last, after the program and the client that work on it.
  TempDir dir;
  std::string root;
  // Open unless a test closes it: then walks wait at a folder named "hold".
  std::shared_ptr<testing::WalkGate> gate = std::make_shared<testing::WalkGate>("hold", false);
  std::shared_ptr<KeptExports> kept;
  std::shared_ptr<Scanner> scanner;
  Program program;
  std::unique_ptr<BridgeClient> client;
  bool scanned = false;
};

TEST_F(AppCompareTest, ASecondScanComparesWithTheFirstRowByRow) {
  Scan();
  // Nothing kept when the scan began: nothing to compare.
  EXPECT_EQ(ResultOf("main.App.GetCompareScan", {root}), nullptr);
  const json before = ResultOf("main.App.GetFolderListing", {root});
  EXPECT_FALSE(before.contains("changes"));
  EXPECT_EQ(ErrorText("main.App.GetWhatChanged", {root, false, 10}), "nothing to compare");
  KeepCurrent("first", std::time(nullptr));
  // Rows may stand at other positions after the rescan, so each listing gets its own index and
  // values are paired by name.
  const std::map<std::string, size_t> then = Rows(before);

  write("grows.bin", 250000);
  write("new.bin", 7000);
  std::filesystem::remove_all(root + "/old");
  Scan();
  // The kept copy of this very scan, made after it, is not what it compares with.
  KeepCurrent("second", std::time(nullptr) + 1);

  const json scan = ResultOf("main.App.GetCompareScan", {root});
  ASSERT_TRUE(scan.is_object()) << scan.dump();
  EXPECT_EQ(scan["id"], "first");
  EXPECT_EQ(scan["root"], root);

  const json now = ResultOf("main.App.GetFolderListing", {root});
  ASSERT_TRUE(now.contains("changes")) << now.dump();
  const auto at = Rows(now);
  auto sizeThen = [&](const char* name, const char* column) {
    return before[column][then.at(name)].get<int64_t>();
  };
  auto sizeNow = [&](const char* name, const char* column) {
    return now[column][at.at(name)].get<int64_t>();
  };
  for (const char* name : {"grows.bin", "stays.bin", "sub"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(now["changes"][at.at(name)], sizeNow(name, "sizes") - sizeThen(name, "sizes"));
    EXPECT_EQ(now["apparentChanges"][at.at(name)],
              sizeNow(name, "apparentSizes") - sizeThen(name, "apparentSizes"));
  }
  EXPECT_EQ(now["apparentChanges"][at.at("grows.bin")], 240000);
  // Zero means present in both scans and unchanged; the new file's null below means there is no
  // earlier size to subtract.
  EXPECT_EQ(now["changes"][at.at("stays.bin")], 0);
  EXPECT_TRUE(now["changes"][at.at("new.bin")].is_null());
  ASSERT_TRUE(at.contains("old/gone"));
  // A gone row's change is its whole earlier size, negated.
  EXPECT_EQ(now["changes"][at.at("old/gone")], -sizeThen("old", "sizes"));
  EXPECT_EQ(now["flags"][at.at("old/gone")], kListingGone | kListingFolder);

  // The same in the listing's other form and in the treemap.
  const json contents = ResultOf("main.App.GetFolderContents", {root});
  bool goneSeen = false;
  for (const json& e : contents["entries"]) {
    EXPECT_TRUE(e.contains("change")) << e.dump();
    if (e["isGone"].get<bool>()) {
      goneSeen = true;
      EXPECT_EQ(e["name"], "old");
    }
  }
  EXPECT_TRUE(goneSeen);
  const json map = ResultOf("main.App.GetTreemap", {root, 2, 100, true});
  ASSERT_EQ(map["changes"].size(), map["tiles"].size());
  for (size_t i = 0; i < map["tiles"].size(); ++i) {
    if (map["tiles"][i][1] == "grows.bin") EXPECT_EQ(map["changes"][i], 240000);
  }

  // What changed across the tree, with the scan it compares with.
  const json changed = ResultOf("main.App.GetWhatChanged", {root, true, 10});
  EXPECT_EQ(changed["root"], root);
  EXPECT_EQ(changed["earlier"], scan);
  // Files come ordered by the size of the change whatever its sign: grows.bin +240000, leaving.bin
  // -20000, new.bin +7000. The flag true selects apparent sizes, hence the exact byte counts.
  ASSERT_GE(changed["files"].size(), 3u) << changed.dump();
  EXPECT_EQ(changed["files"][0], json({{"path", root + "/grows.bin"},
                                       {"name", "grows.bin"},
                                       {"isDir", false},
                                       {"size", 250000},
                                       {"before", 10000},
                                       {"change", 240000}}));
  EXPECT_EQ(changed["files"][1]["path"], root + "/old/leaving.bin");
  EXPECT_EQ(changed["files"][1]["isGone"], true);
  EXPECT_EQ(changed["files"][2]["path"], root + "/new.bin");
  EXPECT_EQ(changed["files"][2]["isNew"], true);
  EXPECT_EQ(changed["folders"][0]["path"], root + "/old");
  // The files alone give 240000 + 7000 - 20000 = 227000. Taking the difference from the two
  // listings keeps the check right whether or not folders count bytes of their own.
  EXPECT_EQ(changed["total"]["change"],
            now["totalApparentSize"].get<int64_t>() - before["totalApparentSize"].get<int64_t>());

  // The user's choice: another scan (here the copy of this one: nothing changed), or none.
  EXPECT_EQ(ErrorText("main.App.SetCompareScan", {root, "never kept"}), "kept scan not found");
  EXPECT_EQ(ResultOf("main.App.SetCompareScan", {root, "second"}), nullptr);
  EXPECT_EQ(ResultOf("main.App.GetCompareScan", {root})["id"], "second");
  const json same = ResultOf("main.App.GetFolderListing", {root});
  // Four zeros stand for grows.bin, new.bin, stays.bin and sub. The row for old is missing because
  // the scan now compared with does not have it either.
  EXPECT_EQ(same["changes"], json::array({0, 0, 0, 0}));
  EXPECT_EQ(ResultOf("main.App.SetCompareScan", {root, ""}), nullptr);
  EXPECT_EQ(ResultOf("main.App.GetCompareScan", {root}), nullptr);
  EXPECT_FALSE(ResultOf("main.App.GetFolderListing", {root}).contains("changes"));
  EXPECT_EQ(ErrorText("main.App.GetWhatChanged", {root, false, 10}), "nothing to compare");
}

TEST_F(AppCompareTest, AnEarlierTreeIsReadOnceAndAnImportedTreeComparesByItsDate) {
  const std::string elsewhere = "/nowhere/volume";
  // Builds a one-file export: a header with the scan's date, then the root folder as an array
  // whose first element names it. The path need not exist, as no walk takes place.
  auto exportOf = [&](int64_t timestamp, int size) {
    return "[1,2,{\"timestamp\":" + std::to_string(timestamp) + "},[{\"name\":\"" + elsewhere +
           "\"},{\"name\":\"f\",\"dsize\":" + std::to_string(size) + "}]]";
  };
  // The imported scan is dated 2000 with 250 bytes, so 2500 is too late and 1500 is the nearest
  // before it: 250 - 100 = 150. The other sizes differ so that a wrong choice shows, as 249 for
  // "b" or 240 for "c".
  kept->Keep({.id = "b", .root = elsewhere, .scannedAt = 2500}, exportOf(2500, 1));
  kept->Keep({.id = "a", .root = elsewhere, .scannedAt = 1500}, exportOf(1500, 100));
  kept->Keep({.id = "c", .root = elsewhere, .scannedAt = 1000}, exportOf(1000, 10));
  const std::string file = dir.path() + "/scan.json";
  std::ofstream(file) << exportOf(2000, 250);
  ASSERT_TRUE(ResultOf("main.App.ImportScanFile", {file}).is_object());

  // The newest scan made before the one shown.
  EXPECT_EQ(ResultOf("main.App.GetCompareScan", {elsewhere})["id"], "a");
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(ResultOf("main.App.GetFolderListing", {elsewhere})["changes"], json::array({150}));
  // The comparison query and three listings share a single read of "a".
  EXPECT_EQ(kept->opened, 1);
}

// The real store: each finished scan is kept, and the next scan of the root compares with it.
TEST_F(AppCompareTest, TheKeptStoreAnswersForTheEarlierScans) {
  TempDir data;
  // Detaches the fixture's in-memory store, so the answers below come from the store on disk.
  program.app->SetEarlierScans(nullptr);
  program.app->SetKeptStore(std::make_shared<KeptStore>(data.path() + "/scans"));
  Scan();
  const json kept = ResultOf("main.App.GetKeptScans", {root});
  ASSERT_EQ(kept.size(), 1u) << kept.dump();
  EXPECT_EQ(ResultOf("main.App.GetCompareScan", {root}), nullptr);

  write("grows.bin", 50000);
  Scan();
  EXPECT_EQ(ResultOf("main.App.GetKeptScans", {root}).size(), 2u);
  // The list was fetched before the second scan, so its one entry is the first scan; the reply
  // must equal that whole record, not just its id.
  EXPECT_EQ(ResultOf("main.App.GetCompareScan", {root}), kept[0]);
  const json now = ResultOf("main.App.GetFolderListing", {root});
  EXPECT_EQ(now["apparentChanges"][Rows(now).at("grows.bin")], 40000);
  const json changed = ResultOf("main.App.GetWhatChanged", {root, true, 1});
  ASSERT_EQ(changed["files"].size(), 1u);
  EXPECT_EQ(changed["files"][0]["change"], 40000);

  // Forgotten, it is compared with no more.
  EXPECT_EQ(ResultOf("main.App.ForgetKeptScan", json::array({kept[0]["id"]})), nullptr);
  // What remains kept is the copy of the scan being shown, which does not count as an earlier one.
  EXPECT_EQ(ResultOf("main.App.GetCompareScan", {root}), nullptr);
  EXPECT_FALSE(ResultOf("main.App.GetFolderListing", {root}).contains("changes"));
}

// The kept scan a scan will compare with is read while the walk runs, so the first listing
// after it has its changes without reading a whole earlier tree then; and it is read once.
TEST_F(AppCompareTest, TheEarlierTreeIsReadWhileTheScanRuns) {
  // Made before the first scan, while the gate is open, so it is in both trees and adds no change
  // of its own.
  std::filesystem::create_directories(root + "/hold");
  Scan();
  KeepCurrent("first", std::time(nullptr));
  write("grows.bin", 250000);
  gate->Close();
  // Called directly because Scan() would wait for a walk that cannot finish while the gate is
  // closed.
  ResultOf("main.App.RescanDrive", {root});
  gate->WaitUntilHeld();
  // The walk is known to be held here, so a read counted now happened during the scan. It is an
  // EXPECT because an early return would leave the gate closed and TearDown waiting.
  EXPECT_TRUE(kept->WaitUntilOpened(1));
  gate->Open();
  program.app->WaitForBackgroundScans();
  const json now = ResultOf("main.App.GetFolderListing", {root});
  ASSERT_TRUE(now.contains("changes")) << now.dump();
  EXPECT_EQ(now["apparentChanges"][Rows(now).at("grows.bin")], 240000);
  // Still one: the listing used the tree read during the walk.
  EXPECT_EQ(kept->Opened(), 1);
}

}  // namespace
}  // namespace orvane
