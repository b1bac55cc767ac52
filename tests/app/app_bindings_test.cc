// Every bound method through a real HTTP client against the running bridge, and the scan events
// of a real scan of a temporary tree on the event stream.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>

#include "app/bindings.h"
#include "app/program.h"
#include "app/version.h"
#include "bridge/bridge_client.h"
#include "scan/file_kind.h"
#include "scan/protection.h"
#include "support/du.h"
#include "support/walk_gate.h"
#include "system/standin_tools.h"

namespace orvane {
namespace {

using testing::BridgeClient;
using testing::EventReader;
using testing::SseEvent;
using testing::TempDir;
using json = nlohmann::json;

// Answers any request with the same release, v1.8.0. That equals the AppVersion the tests expect,
// so an update check runs to its end without a network and finds nothing newer.
class FakeHttp : public HttpClient {
 public:
  Result<HttpResponse> Get(const std::string&, const HttpLimits&) override {
    return HttpResponse{200, R"({"version":"v1.8.0","linux":{"filename":"","checksum":""}})"};
  }
};

// One tiny file will do for a page, as the tests call the bridge's methods, its event stream,
// /upload and /download, and do not load the page itself.
const EmbeddedFile kPage[] = {{"index.html", "text/html; charset=utf-8", "<html></html>"}};

// Gives each test a whole program of its own: a running server, a client that holds its token, and
// a small tree to scan. A walk is held at the gate until the test opens it, which lets a test look
// at a scan halfway. Tests that need a finished scan open the gate first and then wait for the
// background scans.
class AppBindingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gate = std::make_shared<testing::WalkGate>("");
    UpdateOptions updateOptions;
    updateOptions.http = std::make_shared<FakeHttp>();
    // The command does nothing and exits with success, so a restart asked for in a test has
    // something harmless to run.
    updateOptions.restartArgv = {"/bin/true"};
    auto made = MakeProgram({.files = kPage,
                             .app = std::make_shared<App>(std::make_shared<Scanner>(gate)),
                             .updates = std::make_shared<UpdateService>(updateOptions)});
    ASSERT_TRUE(made.ok()) << made.error();
    program = std::move(*made);
    // Quitting is only counted here, so the test process lives on. The handler is set before
    // Start, so no request can come in ahead of it.
    program.server->SetQuitHandler([this] { ++quits; });
    program.server->Start();
    client = std::make_unique<BridgeClient>(program.server->port(), program.server->token());

    // root/ holds a file and a folder with a file of its own.
    root = tree.path() + "/drive";
    // The sizes differ by more than one 4096-byte block, so the order by size is settled even when
    // allocated blocks are counted: with such blocks 5000 bytes take 8192 and 9000 take 12288.
    // Creating "sub" also creates root.
    std::filesystem::create_directories(root + "/sub");
    std::ofstream(root + "/top.bin") << std::string(5000, 'a');
    std::ofstream(root + "/sub/inner.bin") << std::string(9000, 'b');
  }
  void TearDown() override {
    // The gate opens first, since a walk still held there would keep the wait below from
    // returning. The null checks cover a SetUp that stopped before it had a program.
    gate->Open();
    if (program.app) program.app->WaitForBackgroundScans();
    if (program.server) EndProgram(program);
  }

  // `args` is the whole argument list as a JSON array. A braced list such as {root, true} turns
  // into one; an argument that is already a json value is passed with json::array, because
  // compilers disagree on whether braces around it wrap or copy it.
  testing::CallReply Call(const std::string& name, const json& args = json::array()) {
    return client->Call(name, DumpJson(args));
  }
  // EXPECT does not stop the test, so a failed call goes on with a null value. A later comparison
  // with nullptr would then pass, but the test is already marked as failed.
  json ResultOf(const std::string& name, const json& args = json::array()) {
    auto reply = Call(name, args);
    EXPECT_EQ(reply.status, 200) << name;
    EXPECT_TRUE(reply.isResult()) << name << ": " << reply.body.dump();
    return reply.isResult() ? reply.result() : json();
  }
  // The counterpart of ResultOf: a call that succeeds marks the test as failed and yields an empty
  // text.
  std::string ErrorText(const std::string& name, const json& args = json::array()) {
    auto reply = Call(name, args);
    EXPECT_TRUE(reply.isError()) << name << ": " << reply.body.dump();
    return reply.isError() ? reply.error() : "";
  }
  // Returns once the stream is connected. Tests call it before the action whose events they want,
  // so that nothing is sent while no one listens.
  std::unique_ptr<EventReader> Listen() {
    auto r = std::make_unique<EventReader>(program.server->port(), program.server->token());
    EXPECT_TRUE(r->AwaitConnected());
    return r;
  }
  /// Everything the stream delivers up to a marker sent now: nothing sent before it can arrive
  /// after it, so this is all that was emitted so far.
  std::vector<SseEvent> DrainTo(EventReader& r) {
    program.server->Emit("test:marker", "[]");
    auto events = r.ReadUntil("test:marker");
    EXPECT_FALSE(events.empty());
    // The last event is the marker itself, which the caller does not want. The check keeps
    // pop_back off an empty vector, for which it is undefined.
    if (!events.empty()) events.pop_back();
    return events;
  }

  // Shared with the program's Scanner, so Open and Close called by a test act on the walk of a
  // scan that is already running.
  std::shared_ptr<testing::WalkGate> gate;
  Program program;
  // Atomic because the quit handler may run on a thread of the server while the test reads the
  // count.
  std::atomic<int> quits{0};
  std::unique_ptr<BridgeClient> client;
  TempDir tree;
  std::string root;
};

// A bound method's full name and the number of arguments it takes.
struct Signature {
  const char* name;
  int arity;
};
// Kept in byte order, because the first test compares the names one by one with the bound ones.
// Capitals sort before small letters, so CanSaveScan stands before CancelScan and
// ScanWithoutExclusions before ScanningDrive. A newly bound method needs its row at the right
// place, with its argument count.
const Signature kMethods[] = {
    {"main.App.CanSaveScan", 1},
    {"main.App.CancelScan", 0},
    {"main.App.ChooseFolder", 1},
    {"main.App.CopyToClipboard", 1},
    {"main.App.EmptyTrash", 0},
    {"main.App.FindByName", 4},
    {"main.App.ForgetAllKeptScans", 0},
    {"main.App.ForgetFolder", 1},
    {"main.App.ForgetKeptScan", 1},
    {"main.App.GetCompareScan", 1},
    {"main.App.GetDrives", 0},
    {"main.App.GetFolderContents", 1},
    {"main.App.GetFolderListing", 1},
    {"main.App.GetImportedScans", 0},
    {"main.App.GetKeptScanInfo", 1},
    {"main.App.GetKeptScans", 1},
    {"main.App.GetLargest", 3},
    {"main.App.GetParentPath", 1},
    {"main.App.GetPlatform", 0},
    {"main.App.GetSettings", 0},
    {"main.App.GetSpaceByKind", 2},
    {"main.App.GetSystemLanguage", 0},
    {"main.App.GetTrashInfo", 1},
    {"main.App.GetTreemap", 4},
    {"main.App.GetUnreadableFolders", 1},
    {"main.App.GetUnseenSpace", 1},
    {"main.App.GetWhatChanged", 3},
    {"main.App.HasFullDiskAccess", 0},
    {"main.App.ImportScanFile", 1},
    {"main.App.IsDrivePartial", 1},
    {"main.App.IsDriveScanned", 1},
    {"main.App.IsElevated", 0},
    {"main.App.ListSubfolders", 2},
    {"main.App.MoveToTrash", 1},
    {"main.App.OffersDownloads", 0},
    {"main.App.OpenFile", 1},
    {"main.App.OpenFullDiskAccessSettings", 0},
    {"main.App.OpenImportedScan", 1},
    {"main.App.OpenInExplorer", 1},
    {"main.App.OpenKeptScan", 1},
    {"main.App.RelaunchElevated", 0},
    {"main.App.RescanDrive", 1},
    {"main.App.RescanFolder", 1},
    {"main.App.ScanFolder", 1},
    {"main.App.ScanWithoutExclusions", 1},
    {"main.App.ScanningDrive", 0},
    {"main.App.SelectDrive", 1},
    {"main.App.SetCompareScan", 2},
    {"main.App.SetExclusions", 1},
    {"main.App.SetLanguage", 2},
    {"updater.UpdateService.ApplyUpdate", 0},
    {"updater.UpdateService.CheckAndApplyUpdate", 0},
    {"updater.UpdateService.CheckForUpdates", 0},
    {"updater.UpdateService.GetCurrentVersion", 0},
    {"updater.UpdateService.GetLatestVersion", 0},
    {"updater.UpdateService.GetUpdateInfo", 0},
    {"updater.UpdateService.RestartApp", 0},
    {"updater.UpdateService.Startup", 1},
};

TEST_F(AppBindingsTest, BindsExactlyTheMethodsOfBothObjects) {
  std::vector<std::string> expected;
  for (const auto& m : kMethods) expected.push_back(m.name);
  // Binds the same objects a second time just to read the names. A missing, an extra or a
  // misplaced name each makes the lists differ.
  EXPECT_EQ(BindMethods(program.app, program.updates)->Names(), expected);
}

TEST_F(AppBindingsTest, WrongArgumentListsAreRefusedBeforeTheMethodRuns) {
  // Listening starts ahead of the loop, so an event from a method that ran after all would turn up
  // in the drain below.
  auto events = Listen();
  for (const auto& m : kMethods) {
    SCOPED_TRACE(m.name);
    // One argument too many: every method exists and counts before it runs.
    json args = json::array();
    // The <= gives one argument more than the method takes. CanSaveScan gets two and must answer
    // "takes 1 argument, got 2"; GetPlatform gets one and must answer "takes 0 arguments, got 1".
    for (int i = 0; i <= m.arity; ++i) args.push_back("/");
    std::string plural = m.arity == 1 ? " argument" : " arguments";
    EXPECT_EQ(ErrorText(m.name, args), std::string(m.name) + " takes " + std::to_string(m.arity) +
                                           plural + ", got " + std::to_string(m.arity + 1));
    // Startup and SetExclusions take any JSON value and check it themselves.
    if (m.arity == 1 && std::string(m.name) != "updater.UpdateService.Startup" &&
        std::string(m.name) != "main.App.SetExclusions") {
      // The count is right here, so the refusal comes from the check of the type. The message
      // counts arguments from 1.
      EXPECT_EQ(ErrorText(m.name, json::array({42})),
                std::string(m.name) + ": argument 1 must be a string");
      // A null is refused like a number and is not taken for an empty text.
      EXPECT_EQ(ErrorText(m.name, json::array({nullptr})),
                std::string(m.name) + ": argument 1 must be a string");
      EXPECT_EQ(ErrorText(m.name, json::array()), std::string(m.name) + " takes 1 argument, got 0");
    }
  }
  // Nothing ran: no scan, no clipboard, no quit, no update check.
  EXPECT_EQ(DrainTo(*events).size(), 0u);
  // The list holds RestartApp and RelaunchElevated, which raise this count when they succeed.
  EXPECT_EQ(quits, 0);
  EXPECT_EQ(ResultOf("main.App.ScanningDrive"), "");
  EXPECT_EQ(ErrorText("main.App.Missing"), "unknown method \"main.App.Missing\"");
}

TEST_F(AppBindingsTest, Answers) {
  // LC_ALL and LC_MESSAGES take precedence over LANG, so both are cleared to let LANG decide,
  // whatever the machine running the test has set.
  testing::ScopedEnv lcAll("LC_ALL", std::nullopt);
  testing::ScopedEnv lcMessages("LC_MESSAGES", std::nullopt);
  testing::ScopedEnv lang("LANG", "ro_RO.UTF-8");
  // Each row is a call that must succeed, with its full argument list. The GetParentPath rows show
  // the edges: a trailing slash goes along with the last name, so "/home/ana/" still gives
  // "/home/ana"; the root is its own parent; a bare name gives ".". The updater rows hold only
  // while no update check has run.
  struct Case {
    const char* name;
    json args;
    json answer;
  } cases[] = {
      {"main.App.GetPlatform", json::array(), "linux"},
      {"main.App.IsElevated", json::array(), true},
      {"main.App.HasFullDiskAccess", json::array(), true},
      {"main.App.GetSystemLanguage", json::array(), "ro"},
      {"main.App.GetParentPath", {"/home/ana/Documents"}, "/home/ana"},
      {"main.App.GetParentPath", {"/home/ana/"}, "/home/ana"},
      {"main.App.GetParentPath", {"/"}, "/"},
      {"main.App.GetParentPath", {"name"}, "."},
      {"main.App.ScanningDrive", json::array(), ""},
      {"main.App.IsDriveScanned", {"/nowhere"}, false},
      {"main.App.CancelScan", json::array(), nullptr},
      {"main.App.OpenFullDiskAccessSettings", json::array(), nullptr},
      {"updater.UpdateService.GetCurrentVersion", json::array(), "1.8.0"},
      {"updater.UpdateService.GetLatestVersion", json::array(), ""},
      {"updater.UpdateService.GetUpdateInfo",
       json::array(),
       {{"available", false}, {"current_version", "1.8.0"}, {"latest_version", ""}}},
      {"updater.UpdateService.Startup", {nullptr}, nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(ResultOf(c.name, c.args), c.answer) << c.name;
  // The same number stands in the rows above and, with a "v", in FakeHttp, so a change of
  // AppVersion means going through those places too.
  EXPECT_EQ(AppVersion, "1.8.0");

  // The message speaks of the scanned tree, not of the disk: a path that no scan has covered gets
  // it as well.
  EXPECT_EQ(ErrorText("main.App.GetFolderContents", {"/nowhere"}), "file does not exist");
  EXPECT_EQ(ErrorText("updater.UpdateService.ApplyUpdate"),
            "no update checked yet, call CheckForUpdates first");

  json drives = ResultOf("main.App.GetDrives");
  // Which drives there are depends on the machine, so only the shape of the answer can be checked.
  ASSERT_TRUE(drives.is_null() || drives.is_array()) << drives.dump();
  if (drives.is_array()) {
    EXPECT_FALSE(drives.empty());  // an empty list is null, never []
    for (const auto& d : drives) EXPECT_TRUE(d.contains("path") && d.contains("isScanned"));
  }
}

TEST_F(AppBindingsTest, ThePagesLanguageReachesTheWindowAndAPickIsKept) {
  testing::ScopedEnv lcAll("LC_ALL", std::nullopt);
  testing::ScopedEnv lcMessages("LC_MESSAGES", std::nullopt);
  testing::ScopedEnv lang("LANG", "ro_RO.UTF-8");
  // Neither "config" nor the folder below it exists yet, so keeping a pick has to create them.
  const std::string pickFile = tree.path() + "/config/orvane-brimlow/language";
  // The callback may come from a server thread, so `told` is read and written under the lock. It
  // holds both by reference and the program outlives this test's body; the options set further
  // down replace it.
  std::mutex mu;
  std::vector<std::string> told;
  program.app->SetLanguageOptions({.onChange =
                                       [&](const std::string& code) {
                                         std::lock_guard lock(mu);
                                         told.push_back(code);
                                       },
                                   .pickFile = pickFile});
  // No pick yet: the system's language.
  EXPECT_EQ(ResultOf("main.App.GetSystemLanguage"), "ro");
  // A language the page reports without the user's pick is told, not kept.
  EXPECT_EQ(ResultOf("main.App.SetLanguage", {"ro", false}), nullptr);
  // The flag decides this: the same call with true is the user's pick and gets kept.
  EXPECT_FALSE(std::filesystem::exists(pickFile));
  EXPECT_EQ(ResultOf("main.App.SetLanguage", {"en", true}), nullptr);
  EXPECT_EQ(ResultOf("main.App.GetSystemLanguage"), "en");
  // What is no language code is neither told nor kept.
  EXPECT_EQ(ResultOf("main.App.SetLanguage", {"../x", true}), nullptr);
  EXPECT_EQ(ResultOf("main.App.SetLanguage", {"", true}), nullptr);
  EXPECT_EQ(ResultOf("main.App.GetSystemLanguage"), "en");
  {
    std::lock_guard lock(mu);
    // Exactly the reported "ro" and the picked "en", in the order of the calls. The two refused
    // codes left no trace, and asking for the language told nobody.
    EXPECT_EQ(told, (std::vector<std::string>{"ro", "en"}));
  }
  // A kept file that holds no code is passed over.
  std::ofstream(pickFile, std::ios::trunc) << "Română\n";
  // The answer falls back to LANG. An "en" here would mean that the earlier pick was remembered
  // apart from its file.
  EXPECT_EQ(ResultOf("main.App.GetSystemLanguage"), "ro");

  // The browser program: the browser's own languages decide, whatever the machine's, until
  // the user picks one.
  std::filesystem::remove(pickFile);
  // With the file gone there is no pick. These options replace the earlier ones, so from here on
  // no change is told to the test.
  program.app->SetLanguageOptions({.pickFile = pickFile, .fromBrowser = true});
  EXPECT_EQ(ResultOf("main.App.GetSystemLanguage"), "");
  EXPECT_EQ(ResultOf("main.App.SetLanguage", {"ro", false}), nullptr);
  // A language reported without a pick leaves the answer empty; the next call differs only in its
  // flag and does change it.
  EXPECT_EQ(ResultOf("main.App.GetSystemLanguage"), "");
  EXPECT_EQ(ResultOf("main.App.SetLanguage", {"ro", true}), nullptr);
  EXPECT_EQ(ResultOf("main.App.GetSystemLanguage"), "ro");
}

// The page asks for the unseen space whenever the top listing changes, and a folder rescan of
// the root (the first move to a new Trash folder makes one) sends listings too: while that
// scan runs there is nothing to tell yet, which is no error; the finished tree answers.
TEST_F(AppBindingsTest, UnseenSpaceWhileTheRootIsReadAgainIsNothingYet) {
  // The first scan has to finish with the gate open. Closing it afterwards holds only the rescan
  // that follows.
  gate->Open();
  EXPECT_EQ(ResultOf("main.App.ScanFolder", {root}), nullptr);
  program.app->WaitForBackgroundScans();
  gate->Close();
  // RescanFolder answers when the folder has been read, so a call from this thread would wait at
  // the closed gate for an Open that comes later. The loop below waits until the rescan is really
  // running.
  std::thread rescan([&] { EXPECT_EQ(ResultOf("main.App.RescanFolder", {root}), nullptr); });
  while (ResultOf("main.App.ScanningDrive") != root) std::this_thread::yield();
  EXPECT_EQ(ResultOf("main.App.GetUnseenSpace", {root}), nullptr);
  gate->Open();
  // A std::thread that is destroyed without being joined ends the process, and the next check
  // needs the finished tree.
  rescan.join();
  // The test's tree is a plain folder and no mount point, so the finished tree gives a real error
  // where the running scan gave null.
  EXPECT_EQ(ErrorText("main.App.GetUnseenSpace", {root}), root + " is not a whole volume");
}

TEST_F(AppBindingsTest, FindingQueriesAnswerAndSearchStreamsItsRows) {
  gate->Open();
  EXPECT_EQ(ResultOf("main.App.ScanFolder", {root}), nullptr);
  program.app->WaitForBackgroundScans();
  auto events = Listen();

  // The pattern is in capitals and the files are not, so a match shows that case is ignored. The 7
  // is the caller's own number for the query; it comes back in the answer and in each event, so
  // late rows can be told from those of a newer search.
  json answer = ResultOf("main.App.FindByName", {root, "*.BIN", 7, false});
  EXPECT_EQ(answer, (json{{"query", 7}, {"total", 2}, {"shown", 2}}));
  auto seen = DrainTo(*events);
  ASSERT_GE(seen.size(), 2u);
  std::set<std::string> paths;
  for (size_t i = 0; i < seen.size(); ++i) {
    ASSERT_EQ(seen[i].name, "find:results");
    const json& r = seen[i].args[0];
    EXPECT_EQ(r["query"], 7);
    // Only the last event is done. With two events, i = 0 gives 1 == 2, false, and i = 1 gives 2
    // == 2, true.
    EXPECT_EQ(r["done"], i + 1 == seen.size());
    // Collected in a set, because the order in which the rows arrive is not part of what is
    // tested.
    for (const auto& row : r["rows"]) paths.insert(row["path"].get<std::string>());
  }
  EXPECT_EQ(seen.back().args[0]["total"], 2);
  EXPECT_EQ(paths, (std::set<std::string>{root + "/top.bin", root + "/sub/inner.bin"}));

  json largest = ResultOf("main.App.GetLargest", {root, "", false});
  ASSERT_EQ(largest["files"].size(), 2u);
  // The largest comes first: inner.bin with 9000 bytes ahead of top.bin with 5000.
  EXPECT_EQ(largest["files"][0]["path"], root + "/sub/inner.bin");
  // The tree has a single subfolder, so a count of two means that the root itself is listed as
  // well.
  EXPECT_EQ(largest["folders"].size(), 2u);
  EXPECT_EQ(ResultOf("main.App.GetLargest", {root, "image", false})["files"].size(), 0u);

  json kinds = ResultOf("main.App.GetSpaceByKind", {root + "/sub", false});
  EXPECT_EQ(kinds["files"], 1);
  // The array is indexed by the number of the FileKind, so a change in the order of that enum
  // moves the entries the page reads.
  EXPECT_EQ(kinds["kinds"][int(FileKind::kOther)]["count"], 1);  // ".bin" says nothing of its kind
  EXPECT_EQ(kinds["extensions"][0]["extension"], "bin");

  for (const char* m : {"main.App.GetLargest", "main.App.GetSpaceByKind", "main.App.FindByName"}) {
    // Builds each method's list to its own length, so that the path is what fails and not the
    // count: GetSpaceByKind gets ["/nowhere", false], GetLargest ["/nowhere", "", false] and
    // FindByName ["/nowhere", "a", 1, false].
    json args = json::array({"/nowhere"});
    if (std::string(m) == "main.App.GetLargest") args.push_back("");
    if (std::string(m) == "main.App.FindByName") args.insert(args.end(), {"a", 1});
    args.push_back(false);
    EXPECT_EQ(ErrorText(m, args), "file does not exist") << m;
  }
}

TEST_F(AppBindingsTest, UpdateCheckReportsItsStepsAndAStrayStartupKeepsTheContext) {
  auto events = Listen();
  // The page cannot hand over a shell context; its Startup call must not cut the service off.
  EXPECT_EQ(ResultOf("updater.UpdateService.Startup", json::array({json::object()})), nullptr);
  EXPECT_EQ(ResultOf("updater.UpdateService.CheckAndApplyUpdate"), nullptr);
  auto seen = DrainTo(*events);
  // FakeHttp's v1.8.0 matches the running 1.8.0 despite the "v", so the run ends after two steps,
  // with no download step between them.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].name, "update:status");
  EXPECT_EQ(seen[0].args, json::array({"checking"}));
  EXPECT_EQ(seen[1].args, json::array({"up-to-date"}));
  EXPECT_EQ(ResultOf("updater.UpdateService.CheckForUpdates"), false);
  // The latest version is passed on as the server wrote it, "v" included, while GetCurrentVersion
  // answers without one.
  EXPECT_EQ(ResultOf("updater.UpdateService.GetLatestVersion"), "v1.8.0");
  // Now that a check has run, the refusal has another reason than the "no update checked yet" of a
  // fresh program.
  EXPECT_EQ(ErrorText("updater.UpdateService.ApplyUpdate"), "no newer version available");

  EXPECT_EQ(ResultOf("updater.UpdateService.RestartApp"), nullptr);
  // The count is read right after the reply, so the quit handler has to be called before the reply
  // goes out.
  EXPECT_EQ(quits, 1);
}

TEST_F(AppBindingsTest, DesktopActionsThroughStandInTools) {
  testing::StandinTools tools({"xdg-open", "gio", "gdbus"});
  auto events = Listen();

  // The path does not exist and the call still succeeds: whether there is such a file is left to
  // the tool.
  EXPECT_EQ(ResultOf("main.App.OpenFile", {"/no/such file"}), nullptr);
  EXPECT_EQ(ResultOf("main.App.OpenInExplorer", {root + "/top.bin"}), nullptr);
  EXPECT_EQ(ResultOf("main.App.MoveToTrash", {root + "/top.bin"}), nullptr);
  // One record for each of the three calls above. The tools are separate processes and may write
  // them in any order, so the loop searches instead of taking the first.
  auto records = tools.AwaitRecords(3);
  bool opened = false;
  for (const auto& argv : records) {
    // The path has to arrive as one argument with its space intact, which a command line put
    // together for a shell could break.
    opened = opened || argv == std::vector<std::string>{"xdg-open", "/no/such file"};
  }
  EXPECT_TRUE(opened);

  tools.ExitWith(1);
  EXPECT_FALSE(ErrorText("main.App.MoveToTrash", {root + "/top.bin"}).empty());

  EXPECT_EQ(ResultOf("main.App.CopyToClipboard", {"/home/ana/a b"}), nullptr);
  auto seen = DrainTo(*events);
  // The copy is the only one of these actions that sends an event. Opening, showing and moving
  // sent none; the tree had not been scanned.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].name, "runtime:clipboard");
  EXPECT_EQ(seen[0].args, json::array({"/home/ana/a b"}));
  // Three runs from the first calls and one from the failed move; the copy starts no tool.
  EXPECT_TRUE(tools.AwaitFinished(4));  // before the stand-ins' folder goes
}

TEST_F(AppBindingsTest, PathMethodsTakeOnlyAbsolutePathsTheyCanMean) {
  testing::StandinTools tools({"xdg-open", "gio", "gdbus"});
  // The explicit length of 13 is 8 for "/top.bin", 1 for the NUL and 4 for "/etc". Without it the
  // text would end at the NUL. A C call given this path would stop there too and act on top.bin,
  // which exists.
  const std::string nul = root + std::string("/top.bin\0/etc", 13);
  struct Case {
    const char* what;
    std::string path;
    std::string error;
  } bad[] = {
      {"empty", "", "no path given"},
      {"relative", "top.bin", "not an absolute path: top.bin"},
      {"dot", ".", "not an absolute path: ."},
      {"NUL byte", nul, "the path holds a NUL byte"},
  };
  // All six methods must give the same four refusals. The gate stays closed in this test, so a
  // scan started by mistake would still be running at the last check.
  for (const char* method :
       {"main.App.MoveToTrash", "main.App.OpenFile", "main.App.OpenInExplorer",
        "main.App.GetFolderContents", "main.App.ScanFolder", "main.App.RescanDrive"}) {
    for (const auto& k : bad) {
      EXPECT_EQ(ErrorText(method, {k.path}), k.error) << method << ", " << k.what;
    }
  }
  // A yes-or-no question answers false for a path that means nothing, where the methods above give
  // an error.
  EXPECT_EQ(ResultOf("main.App.IsDriveScanned", {""}), false);

  // Never a whole volume or the root, however it is spelled.
  std::string mountPoint = "/proc";
  // All four spellings come down to "/" once dots and doubled slashes are resolved, so the check
  // has to look at the cleaned path.
  for (const std::string& path :
       {std::string("/"), std::string("//"), std::string("/home/.."), std::string("/./")}) {
    EXPECT_EQ(ErrorText("main.App.MoveToTrash", {path}),
              "cannot move the file-system root to the Trash")
        << path;
  }
  // /proc is a mount of its own on Linux. The error names the cleaned path, "/proc", whichever
  // spelling came in.
  for (const std::string& path : {mountPoint, mountPoint + "/", mountPoint + "/self/.."}) {
    EXPECT_EQ(ErrorText("main.App.MoveToTrash", {path}), "cannot move a volume to the Trash: /proc")
        << path;
  }
  // The refusals have to come before a tool is started, since a move by the tool could not be held
  // back afterwards.
  EXPECT_TRUE(tools.Records().empty()) << "no tool was started";

  // Scan roots that are not folders.
  EXPECT_EQ(ErrorText("main.App.ScanFolder", {root + "/top.bin"}),
            "cannot scan " + root + "/top.bin: not a folder");
  // The reason behind the colon is the system's own text for the error.
  EXPECT_EQ(ErrorText("main.App.ScanFolder", {root + "/missing"}),
            "cannot scan " + root + "/missing: No such file or directory");
  EXPECT_EQ(ErrorText("main.App.RescanDrive", {root + "/top.bin"}),
            "cannot scan " + root + "/top.bin: not a folder");
  EXPECT_EQ(ResultOf("main.App.ScanningDrive"), "");
}

TEST_F(AppBindingsTest, AMessyRootIsScannedUnderItsCleanPath) {
  gate->Open();
  // The "." drops out, "sub/.." cancels itself and the trailing slashes go, which leaves root. The
  // null answer means that a scan was started.
  EXPECT_EQ(ResultOf("main.App.ScanFolder", {root + "/./sub/..//"}), nullptr);
  program.app->WaitForBackgroundScans();
  EXPECT_EQ(ResultOf("main.App.IsDriveScanned", {root}), true);
  // Another messy spelling finds the finished tree and gets its listing at once; under a path kept
  // as typed it would count as a new volume.
  json listing = ResultOf("main.App.ScanFolder", {root + "//"});
  ASSERT_TRUE(listing.is_object()) << listing.dump();
  EXPECT_EQ(listing["path"], root);
  json sub = ResultOf("main.App.GetFolderContents", {root + "/sub"});
  ASSERT_TRUE(sub.is_object()) << sub.dump();
}

TEST_F(AppBindingsTest, RelaunchElevatedQuitsOnlyWhenTheToolStarted) {
  {
    testing::StandinTools none({});
    EXPECT_FALSE(ErrorText("main.App.RelaunchElevated").empty());
    EXPECT_EQ(quits, 0);
  }
  testing::StandinTools tools({"powershell"});
  EXPECT_EQ(ResultOf("main.App.RelaunchElevated"), nullptr);
  // The quit belongs after a successful start: the new instance takes over from this one.
  EXPECT_EQ(quits, 1);
  auto started = tools.AwaitRecords(1);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0][0], "powershell");
}

// Tells periodic progress (complete = false) from the final one. The argument count is tested
// before the first argument is read.
bool isProgress(const SseEvent& e, bool complete) {
  return e.name == "scan:progress" && e.args.size() == 1 && e.args[0]["isComplete"] == complete;
}

TEST_F(AppBindingsTest, ScanFolderStreamsProgressThenTheFinalPairInOrder) {
  auto events = Listen();
  // Null says that a scan was started; its figures come as events. The same call gives a listing
  // object once there is a tree to show, even a partial one.
  EXPECT_EQ(ResultOf("main.App.ScanFolder", {root}), nullptr);

  // The walk is held at the gate: the reporter's periodic pair arrives, not yet complete.
  auto first = events->Next();
  // ASSERT and not EXPECT, because the event is dereferenced next and may be missing.
  ASSERT_TRUE(first);
  EXPECT_TRUE(isProgress(*first, false)) << first->args.dump();
  EXPECT_EQ(first->args[0]["drivePath"], root);
  auto firstContents = events->Next();
  ASSERT_TRUE(firstContents);
  EXPECT_EQ(firstContents->name, "scan:contents");
  EXPECT_EQ(firstContents->args[0]["path"], root);

  // While it runs: the partial listing, and no second scan.
  EXPECT_EQ(ResultOf("main.App.ScanningDrive"), root);
  EXPECT_EQ(ResultOf("main.App.IsDriveScanned", {root}), false);
  // The second call for a root that is being scanned joins the running scan: it gets what has been
  // read so far instead of null.
  json partial = ResultOf("main.App.ScanFolder", {root});
  ASSERT_TRUE(partial.is_object()) << partial.dump();
  EXPECT_EQ(partial["path"], root);

  gate->Open();
  program.app->WaitForBackgroundScans();
  auto rest = DrainTo(*events);

  // Every listing follows a progress (a periodic listing that did not change is not sent
  // again); only the last progress is complete, and its listing always follows it.
  ASSERT_GE(rest.size(), 2u);
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i].name == "scan:contents") {
      // Stops the test before i - 1 can wrap around at zero.
      ASSERT_GT(i, 0u);
      EXPECT_EQ(rest[i - 1].name, "scan:progress");
      EXPECT_EQ(rest[i].args[0]["path"], root);
      continue;
    }
    EXPECT_EQ(rest[i].name, "scan:progress");
    // The final pair takes the last two places. With four events, progress at 0 and 2, the first
    // gives 2 == 4, false, and the second 4 == 4, true.
    EXPECT_EQ(rest[i].args[0]["isComplete"], i + 2 == rest.size());
  }
  EXPECT_EQ(rest.back().name, "scan:contents");
  const json& finalProgress = rest[rest.size() - 2].args[0];
  EXPECT_EQ(finalProgress["drivePath"], root);
  const json& finalContents = rest.back().args[0];
  // Counts direct children only: top.bin is the one file and sub the one folder. inner.bin belongs
  // to the listing of sub.
  EXPECT_EQ(finalContents["fileCount"], 1);
  EXPECT_EQ(finalContents["folderCount"], 1);

  // Finished: the listing at once, and no new scan.
  json listing = ResultOf("main.App.ScanFolder", {root});
  // The answer equals the last event in every field, so the page can take its listing from either.
  EXPECT_EQ(listing, finalContents);
  EXPECT_EQ(ResultOf("main.App.ScanningDrive"), "");
  EXPECT_EQ(ResultOf("main.App.IsDriveScanned", {root}), true);
  json sub = ResultOf("main.App.GetFolderContents", {root + "/sub"});
  ASSERT_TRUE(sub.is_object());
  EXPECT_EQ(sub["path"], root + "/sub");
  EXPECT_EQ(sub["entries"][0]["name"], "inner.bin");
  // top.bin was scanned but is a file, so it has no contents to list and gets the same error as an
  // unknown path.
  EXPECT_EQ(ErrorText("main.App.GetFolderContents", {root + "/top.bin"}), "file does not exist");
  // Asking about a finished tree sends no events.
  EXPECT_TRUE(DrainTo(*events).empty());
}

TEST_F(AppBindingsTest, ACancelledScanSendsNoFinalPair) {
  auto events = Listen();
  // RescanDrive answers null for a path never scanned, and starts a scan of it.
  EXPECT_EQ(ResultOf("main.App.RescanDrive", {root}), nullptr);
  // Waiting for an event makes sure that the scan is running before it is cancelled.
  auto first = events->Next();
  ASSERT_TRUE(first);
  EXPECT_TRUE(isProgress(*first, false));

  EXPECT_EQ(ResultOf("main.App.CancelScan"), nullptr);
  // Opened only after the cancel. The other way round, the small tree could be read to its end
  // before the cancel arrived.
  gate->Open();
  program.app->WaitForBackgroundScans();
  // Incomplete progress may still be on its way and is allowed; a complete one would tell the page
  // that the tree is whole.
  for (const auto& e : DrainTo(*events)) {
    EXPECT_FALSE(isProgress(e, true)) << "a cancelled scan sent its final progress";
  }
  EXPECT_EQ(ResultOf("main.App.ScanningDrive"), "");
}

TEST_F(AppBindingsTest, ACancelledScansTreeSaysItIsPartialUntilScannedAgain) {
  auto events = Listen();
  EXPECT_EQ(ResultOf("main.App.ScanFolder", {root}), nullptr);
  // As above, an event shows that the scan has begun before the checks that depend on it.
  ASSERT_TRUE(events->Next());
  EXPECT_EQ(ResultOf("main.App.IsDrivePartial", {root}), false) << "not while it runs";
  EXPECT_EQ(ResultOf("main.App.CancelScan"), nullptr);
  gate->Open();
  program.app->WaitForBackgroundScans();

  // Kept and counted as scanned, but partial: the listing and the volume say so.
  EXPECT_EQ(ResultOf("main.App.IsDriveScanned", {root}), true);
  EXPECT_EQ(ResultOf("main.App.IsDrivePartial", {root}), true);
  // ScanFolder hands out the kept partial tree and does not take the scan up again; that needs
  // RescanDrive, below.
  json listing = ResultOf("main.App.ScanFolder", {root});
  ASSERT_TRUE(listing.is_object()) << listing.dump();
  EXPECT_EQ(listing["isPartial"], true);

  // The gate is already open, so this scan runs through and its whole tree replaces the partial
  // one.
  EXPECT_EQ(ResultOf("main.App.RescanDrive", {root}), nullptr);
  program.app->WaitForBackgroundScans();
  EXPECT_EQ(ResultOf("main.App.IsDrivePartial", {root}), false);
  EXPECT_EQ(ResultOf("main.App.ScanFolder", {root})["isPartial"], false);
}

// What a scan counts for a file: its allocated blocks.
uint64_t blocksOf(const std::string& path) {
  struct stat st;
  // st_blocks counts units of 512 bytes, whatever the file system's own block size. A 5000-byte
  // file in two 4096-byte blocks has 16 of them: 16 * 512 = 8192. lstat measures a link itself and
  // not its target; a path that cannot be read counts 0.
  return ::lstat(path.c_str(), &st) == 0 ? uint64_t(st.st_blocks) * 512 : 0;
}

// A move the Trash tool reports done takes the entry out of the scanned tree; a refused one
// leaves it, and its message is the tool's.
TEST_F(AppBindingsTest, MoveToTrashTakesTheEntryOutOfTheScannedTree) {
  gate->Open();
  EXPECT_EQ(ResultOf("main.App.ScanFolder", {root}), nullptr);
  program.app->WaitForBackgroundScans();
  testing::StandinTools tools({"gio"});
  // The refusal comes first, while the entry is still in the tree, so the count after it shows
  // that a failed move changes nothing.
  tools.ExitWith(1);
  EXPECT_EQ(ErrorText("main.App.MoveToTrash", {root + "/sub"}), "gio exited with status 1");
  EXPECT_EQ(ResultOf("main.App.GetFolderContents", {root})["folderCount"], 1);

  tools.ExitWith(0);
  EXPECT_EQ(ResultOf("main.App.MoveToTrash", {root + "/sub"}), nullptr);
  auto top = ResultOf("main.App.GetFolderContents", {root});
  EXPECT_EQ(top["folderCount"], 0);
  EXPECT_EQ(top["fileCount"], 1);
  // A folder's own blocks count too, so what remains is top.bin and the root folder. The total of
  // the parent has to shrink by sub and by all it held.
  EXPECT_EQ(top["totalSize"], blocksOf(root + "/top.bin") + blocksOf(root));
  EXPECT_EQ(ErrorText("main.App.GetFolderContents", {root + "/sub"}), "file does not exist");
}

TEST_F(AppBindingsTest, RescanFolderReadsOneFolderAgain) {
  gate->Open();
  EXPECT_EQ(ResultOf("main.App.ScanFolder", {root}), nullptr);
  program.app->WaitForBackgroundScans();
  // The stream is a temporary and closes at the end of the statement, so the bytes are in the file
  // before the rescan. The size is well above that of inner.bin, so a total left unchanged would
  // show.
  std::ofstream(root + "/sub/later.bin") << std::string(20000, 'c');
  EXPECT_EQ(ResultOf("main.App.RescanFolder", {root + "/sub"}), nullptr);
  // inner.bin and later.bin. The count is read right after the call, without waiting for
  // background scans, because RescanFolder answers when it is done.
  EXPECT_EQ(ResultOf("main.App.GetFolderContents", {root + "/sub"})["fileCount"], 2);
  // Reading one folder again must carry the difference up to the root, whose total is compared
  // here with a separate measurement of the disk.
  EXPECT_EQ(ResultOf("main.App.GetFolderContents", {root})["totalSize"], testing::Du(root));
  EXPECT_EQ(ErrorText("main.App.RescanFolder", {"relative/path"}),
            "not an absolute path: relative/path");
  EXPECT_EQ(ErrorText("main.App.RescanFolder", {root + "/top.bin"}), "file does not exist");
}

TEST_F(AppBindingsTest, RescanDriveDropsTheOldTreeAndScansAgain) {
  gate->Open();
  auto events = Listen();
  EXPECT_EQ(ResultOf("main.App.ScanFolder", {root}), nullptr);
  program.app->WaitForBackgroundScans();
  EXPECT_EQ(ResultOf("main.App.IsDriveScanned", {root}), true);
  // Written after the first scan, so only a tree that was really read again can hold it.
  std::ofstream(root + "/later.bin") << "x";

  EXPECT_EQ(ResultOf("main.App.RescanDrive", {root}), nullptr);
  program.app->WaitForBackgroundScans();
  auto seen = DrainTo(*events);
  int complete = 0;
  for (const auto& e : seen) complete += isProgress(e, true);
  // One complete progress for each of the two scans; each true adds 1.
  EXPECT_EQ(complete, 2);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.back().args[0]["fileCount"], 2);  // the new tree holds the new file
  EXPECT_EQ(ResultOf("main.App.ScanFolder", {root})["fileCount"], 2);
}

// An export of a tree rooted at `rootPath`: a file of 4096 bytes and a folder "sub" holding one
// of 8192, dated 1700000000, as ncdu writes it.
std::string SmallExport(const std::string& rootPath, int64_t timestamp = 1700000000,
                        uint64_t subFile = 8192) {
  // A folder is an array whose first element is the folder itself, followed by its entries, so
  // "sub" nests inside the root's array. The closing brackets end sub, the root and the document,
  // in that order. The path goes in without JSON escaping, so it must hold no quote or backslash.
  return R"([1,2,{"progname":"ncdu","progver":"1.18","timestamp":)" + std::to_string(timestamp) +
         R"(},[{"name":")" + rootPath + R"("},{"name":"a.bin","dsize":4096},)" +
         R"([{"name":"sub"},{"name":"b.bin","dsize":)" + std::to_string(subFile) + "}]]]";
}

TEST_F(AppBindingsTest, AnImportedScanIsListedAndBrowsedFromTheCache) {
  // Like the list of drives, an empty list of imports is null and not [].
  EXPECT_EQ(ResultOf("main.App.GetImportedScans"), nullptr);
  const std::string gone = tree.path() + "/elsewhere";  // not on this machine
  const std::string file = tree.path() + "/scan.json";
  std::ofstream(file) << SmallExport(gone);

  json record = ResultOf("main.App.ImportScanFile", {file});
  // The four entries are the root, a.bin, sub and b.bin. The folders carry no size in this export,
  // so the total is the two files: 4096 + 8192 = 12288.
  json expected = {{"path", gone},        {"imported", true},    {"scanTime", 1700000000},
                   {"progname", "ncdu"},  {"progver", "1.18"},   {"entries", 4},
                   {"size", 4096 + 8192}, {"diskActions", false}};
  ASSERT_TRUE(record["id"].is_string()) << record.dump();
  // The id is chosen by the program, so it is taken over from the answer. Comparing the whole
  // record then also catches a field too many.
  expected["id"] = record["id"];
  EXPECT_EQ(record, expected);
  EXPECT_EQ(ResultOf("main.App.GetImportedScans"), json::array({expected}));

  // Browsed like a scanned volume, without a scan: the gate stays closed.
  EXPECT_EQ(ResultOf("main.App.IsDriveScanned", {gone}), true);
  json top = ResultOf("main.App.ScanFolder", {gone});
  ASSERT_TRUE(top.is_object()) << top.dump();
  EXPECT_EQ(top["path"], gone);
  json sub = ResultOf("main.App.GetFolderContents", {gone + "/sub"});
  ASSERT_TRUE(sub.is_object()) << sub.dump();
  EXPECT_EQ(ResultOf("main.App.ScanningDrive"), "");
}

// Two exports of one folder (last month's and today's) are two scans: each is listed with its
// own date and figures, and choosing one browses, saves and lists its own tree.
TEST_F(AppBindingsTest, TwoExportsOfOneFolderAreTwoScansEachWithItsOwnTree) {
  const std::string gone = tree.path() + "/elsewhere";
  const std::string older = tree.path() + "/older.json";
  const std::string newer = tree.path() + "/newer.json";
  std::ofstream(older) << SmallExport(gone, 1700000000, 8192);
  std::ofstream(newer) << SmallExport(gone, 1702600000, 40960);
  json first = ResultOf("main.App.ImportScanFile", {older});
  json second = ResultOf("main.App.ImportScanFile", {newer});
  ASSERT_TRUE(first["id"].is_string() && second["id"].is_string());
  EXPECT_NE(first["id"], second["id"]);
  EXPECT_EQ(first["path"], gone);
  EXPECT_EQ(second["path"], gone);
  EXPECT_EQ(first["scanTime"], 1700000000);
  EXPECT_EQ(second["scanTime"], 1702600000);
  EXPECT_EQ(first["size"], 4096 + 8192);
  EXPECT_EQ(second["size"], 4096 + 40960);
  // Both stay listed although their paths are equal, in the order of their import. The id is what
  // tells them apart.
  EXPECT_EQ(ResultOf("main.App.GetImportedScans"), json::array({first, second}));

  // The latest import is the one a path names until another is chosen.
  EXPECT_EQ(ResultOf("main.App.ScanFolder", {gone})["totalSize"], 4096 + 40960);

  struct Case {
    const json& scan;
    uint64_t sub;
    int64_t timestamp;
  };
  // The first scan comes round again at the end, to show that browsing another one has not damaged
  // or replaced its tree.
  for (const Case& c : {Case{first, 8192, 1700000000}, Case{second, 40960, 1702600000},
                        Case{first, 8192, 1700000000}}) {
    SCOPED_TRACE(c.scan.dump());
    json top = ResultOf("main.App.OpenImportedScan", json::array({c.scan["id"]}));
    ASSERT_TRUE(top.is_object()) << top.dump();
    EXPECT_EQ(top["path"], gone);
    EXPECT_EQ(top["totalSize"], 4096 + c.sub);
    // The folder is asked for by path, and that path exists in both trees. The answer must come
    // from the scan opened last.
    EXPECT_EQ(ResultOf("main.App.GetFolderContents", {gone + "/sub"})["totalSize"], c.sub);
    EXPECT_EQ(ResultOf("main.App.ScanFolder", {gone})["totalSize"], 4096 + c.sub);
    // Saving writes the chosen scan, with its own date; both stay listed.
    const std::string saved = tree.path() + "/saved.json";
    ASSERT_TRUE(program.app->SaveScan(gone, saved).ok());
    std::ifstream in(saved);
    json doc = json::parse(in);
    // Element 2 of an export is its header. Its timestamp shows which of the two scans was
    // written, since the target file is the same each time.
    EXPECT_EQ(doc[2]["timestamp"], c.timestamp);
    EXPECT_EQ(ResultOf("main.App.GetImportedScans"), json::array({first, second}));
  }
  EXPECT_EQ(ErrorText("main.App.OpenImportedScan", {"no-such-scan"}), "imported scan not found");

  // A scan made here of that folder takes the place of every import of it.
  std::filesystem::create_directories(gone + "/sub");
  gate->Open();
  // This works because the folder now exists; a rescan of an imported root that is missing here is
  // refused.
  EXPECT_EQ(ResultOf("main.App.RescanDrive", {gone}), nullptr);
  program.app->WaitForBackgroundScans();
  EXPECT_EQ(ResultOf("main.App.GetImportedScans"), nullptr);
  EXPECT_EQ(ErrorText("main.App.OpenImportedScan", json::array({first["id"]})),
            "imported scan not found");
}

TEST_F(AppBindingsTest, DiskActionsInAnImportedTreeNeedItsRootOnThisMachine) {
  const std::string gone = tree.path() + "/elsewhere";
  const std::string file = tree.path() + "/scan.json";
  std::ofstream(file) << SmallExport(gone);
  ASSERT_TRUE(ResultOf("main.App.ImportScanFile", {file}).is_object());
  testing::StandinTools tools({"xdg-open", "gio", "gdbus"});
  const std::string refused =
      "the scan of " + gone + " was imported and its folder is not on this machine";
  for (const char* method :
       {"main.App.OpenFile", "main.App.OpenInExplorer", "main.App.MoveToTrash"}) {
    SCOPED_TRACE(method);
    EXPECT_EQ(ErrorText(method, {gone + "/sub/b.bin"}), refused);
  }
  EXPECT_EQ(ErrorText("main.App.RescanDrive", {gone}), refused);
  EXPECT_EQ(ErrorText("main.App.OpenInExplorer", {gone}), refused);
  EXPECT_EQ(tools.Finished(), 0u);
  EXPECT_EQ(ResultOf("main.App.IsDriveScanned", {gone}), true);  // the tree is still there

  // A root that is a symbolic link to a folder is not taken for the folder.
  std::filesystem::create_directory_symlink(root, gone);
  // The link leads to a real folder, so a check that follows links would let the rescan go ahead
  // on another tree.
  EXPECT_EQ(ErrorText("main.App.RescanDrive", {gone}), refused);
  // Takes away the link, not the folder behind it, and so makes room for a real folder of the same
  // name.
  std::filesystem::remove(gone);

  // The root is a folder here: the actions go to the disk (a rescan replaces the import).
  std::filesystem::create_directories(gone + "/sub");
  // No new import has been made, so the field follows the disk at the time of asking and is not
  // fixed at import.
  EXPECT_EQ(ResultOf("main.App.GetImportedScans")[0]["diskActions"], true);
  EXPECT_EQ(ResultOf("main.App.OpenInExplorer", {gone + "/sub"}), nullptr);
  gate->Open();
  EXPECT_EQ(ResultOf("main.App.RescanDrive", {gone}), nullptr);
  program.app->WaitForBackgroundScans();
  EXPECT_EQ(ResultOf("main.App.GetImportedScans"), nullptr);
  EXPECT_EQ(ResultOf("main.App.ScanFolder", {gone})["path"], gone);
}

TEST_F(AppBindingsTest, ABrokenExportIsRefusedNamingTheFileAndTheByteOffset) {
  const std::string file = tree.path() + "/broken.json";
  std::string text = SmallExport(tree.path() + "/x");
  // The last three characters are the closing brackets, so each entry is intact and the fault
  // shows only where the input ends.
  std::ofstream(file) << text.substr(0, text.size() - 3);  // cut short
  std::string error = ErrorText("main.App.ImportScanFile", {file});
  // rfind with position 0 can match only at the start, so a result of 0 means that the error
  // begins with the file's path.
  EXPECT_EQ(error.rfind(file + ": ", 0), 0u) << error;
  EXPECT_NE(error.find(" at byte "), std::string::npos) << error;
  EXPECT_EQ(ErrorText("main.App.ImportScanFile", {"scan.json"}), "not an absolute path: scan.json");
  EXPECT_EQ(ResultOf("main.App.GetImportedScans"), nullptr);
}

TEST_F(AppBindingsTest, AnImportTellsThePageAndASavedScanImportsBackTheSame) {
  auto events = Listen();
  const std::string gone = tree.path() + "/elsewhere";
  const std::string file = tree.path() + "/scan.json";
  std::ofstream(file) << SmallExport(gone);
  json record = ResultOf("main.App.ImportScanFile", {file});
  auto sent = DrainTo(*events);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "scan:imported");
  // The event carries the same record as the answer, so other listeners learn as much as the
  // caller.
  EXPECT_EQ(sent[0].args, json::array({record}));

  // An import is whole: neither its listings nor the volume say it is partial.
  EXPECT_EQ(ResultOf("main.App.IsDrivePartial", {gone}), false);
  EXPECT_EQ(ResultOf("main.App.ScanFolder", {gone})["isPartial"], false);

  // The page names its selected card; the window's "Save Scan As…" writes that tree.
  EXPECT_EQ(ResultOf("main.App.SelectDrive", {gone}), nullptr);
  EXPECT_EQ(program.app->SelectedDrive(), gone);
  const std::string saved = tree.path() + "/saved.json";
  std::ofstream(saved) << "an older file, replaced only by a whole export";
  auto savedOk = program.app->SaveScan(gone, saved);
  ASSERT_TRUE(savedOk.ok()) << savedOk.error();
  // With the first export gone, the second import can draw on nothing but the saved file.
  std::filesystem::remove(file);
  json again = ResultOf("main.App.ImportScanFile", {saved});
  EXPECT_EQ(again["path"], gone);
  EXPECT_EQ(again["scanTime"], 1700000000);  // the scan's own date, not the save's
  EXPECT_EQ(again["progname"], "orvane-scan");
  // Entries and size survive the way out and back, though the producer's name is now the program's
  // own.
  EXPECT_EQ(again["entries"], record["entries"]);
  EXPECT_EQ(again["size"], record["size"]);
  EXPECT_EQ(ResultOf("main.App.GetFolderContents", {gone + "/sub"})["totalSize"], 8192);

  // A scanned volume is saved with the time its scan began.
  gate->Open();
  // Taken before the scan starts, in whole seconds like the export's timestamp, so the timestamp
  // can be equal but not smaller.
  const auto before = std::time(nullptr);
  ResultOf("main.App.ScanFolder", {root});
  program.app->WaitForBackgroundScans();
  const std::string volume = tree.path() + "/volume.json";
  ASSERT_TRUE(program.app->SaveScan(root, volume).ok());
  std::ifstream in(volume);
  // The extra parentheses around the first iterator keep the line from being read as the
  // declaration of a function.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  json doc = json::parse(text);
  EXPECT_EQ(doc[0], 1);
  EXPECT_EQ(doc[2]["progname"], "orvane-scan");
  EXPECT_GE(doc[2]["timestamp"].get<int64_t>(), before);
  // Element 3 is the root folder's array, and its first element names the root by its full path.
  EXPECT_EQ(doc[3][0]["name"], root);

  // Nothing to save, or nowhere to put it: an error, and no stray file.
  EXPECT_EQ(program.app->SaveScan(tree.path() + "/never", volume).error(),
            tree.path() + "/never has not been scanned");
  auto missing = program.app->SaveScan(root, tree.path() + "/no/such/folder/x.json");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().rfind(tree.path() + "/no/such/folder/x.json: ", 0), 0u)
      << missing.error();
  EXPECT_EQ(program.app->SaveScan(root, "x.json").error(), "not an absolute path: x.json");
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(tree.path()))
    left.push_back(e.path().filename().string());
  // A directory is listed in no fixed order, so the names are sorted before they are compared.
  std::sort(left.begin(), left.end());
  // "drive" is the fixture's tree and scan.json was removed above. A temporary file left by a
  // save, failed or not, would show up here.
  EXPECT_EQ(left, (std::vector<std::string>{"drive", "saved.json", "volume.json"}));
}

TEST_F(AppBindingsTest, AnUploadedScanIsImportedAndItsErrorsNameTheFileAsSent) {
  auto events = Listen();
  const std::string gone = tree.path() + "/elsewhere";
  httplib::Client c("127.0.0.1", program.server->port());
  // The export travels in the request's body, and the name is just a label in the query. The Auth
  // headers carry over the access of the test's own client.
  auto res = c.Post("/upload?name=scan.json", client->Auth(), SmallExport(gone),
                    "application/octet-stream");
  ASSERT_TRUE(res);
  json answer = json::parse(res->body);
  ASSERT_TRUE(answer.contains("result")) << res->body;
  EXPECT_EQ(answer["result"]["path"], gone);
  EXPECT_EQ(ResultOf("main.App.GetImportedScans"), json::array({answer["result"]}));
  auto sent = DrainTo(*events);
  // An upload tells the page in the same way as ImportScanFile does, with a single event.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "scan:imported");

  // The text ends inside the header object, so the parser runs out of input.
  auto broken = c.Post("/upload?name=broken.json", client->Auth(), "[1,1,{", "application/json");
  ASSERT_TRUE(broken);
  json error = json::parse(broken->body);
  ASSERT_TRUE(error.contains("error")) << broken->body;
  // The user knows the file by the name that was sent, so the error must begin with it and not
  // with a path on the server.
  EXPECT_EQ(error["error"].get<std::string>().rfind("broken.json: ", 0), 0u) << broken->body;
  EXPECT_NE(error["error"].get<std::string>().find(" at byte "), std::string::npos);
}

// The browser program's page saves a scan as a download of the same export the window writes,
// offered only when there is a finished scan to save.
TEST_F(AppBindingsTest, AScanDownloadsAsItsExportOnlyWhenThereIsOneToSave) {
  httplib::Client c("127.0.0.1", program.server->port());
  auto download = [&](const std::string& root) {
    // The path is encoded, as characters such as & or spaces would otherwise cut or change the
    // query.
    return c.Get("/download?root=" + httplib::detail::encode_query_param(root), client->Auth());
  };
  EXPECT_EQ(ResultOf("main.App.CanSaveScan", {root}), false);
  auto none = download(root);
  ASSERT_TRUE(none);
  // No scan to save is a plain 404 with a readable text, not a JSON error like those of the bound
  // methods.
  EXPECT_EQ(none->status, 404);
  EXPECT_EQ(none->body, root + " has no scan to save\n");

  gate->Open();
  ResultOf("main.App.ScanFolder", {root});
  program.app->WaitForBackgroundScans();
  EXPECT_EQ(ResultOf("main.App.CanSaveScan", {root}), true);
  auto got = download(root);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->status, 200);
  // The file name comes from the last part of the root, "drive". It is given twice, once plainly
  // and once in the UTF-8 form, which can carry names beyond ASCII.
  EXPECT_EQ(got->get_header_value("Content-Disposition"),
            "attachment; filename=\"drive-scan.json\"; filename*=UTF-8''drive-scan.json");
  const std::string saved = tree.path() + "/saved.json";
  ASSERT_TRUE(program.app->SaveScan(root, saved).ok());
  std::ifstream in(saved);
  // Byte for byte the same, which holds because an export carries the date of its scan and not the
  // time of saving.
  EXPECT_EQ(got->body, std::string(std::istreambuf_iterator<char>(in), {}));
  // As with IsDriveScanned, a path that means nothing is a plain no and not an error.
  EXPECT_EQ(ResultOf("main.App.CanSaveScan", {"relative"}), false);
}

}  // namespace
}  // namespace orvane
