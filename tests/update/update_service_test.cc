#include "update/update_service.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/child_process.h"
#include "base/json_text.h"
#include "https_test_server.h"
#include "recorder_host.h"
#include "update/checksum.h"
#include "update/ownership.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::HttpsTestServer;
using testing::readFile;
using testing::RecorderHost;
using testing::TempDir;
using testing::writeFile;

constexpr char kManifestPath[] = "/desktop/orvane-brimlow/version.json";
constexpr char kDownloadPath[] = "/desktop/orvane-brimlow/orvane-1.9.0";

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

std::string manifestJson(const std::string& version, const std::string& filename,
                         const std::string& checksum) {
  return R"({"version":")" + version + R"(","darwin":{"filename":")" + filename +
         R"(","checksum":")" + checksum + R"("}})";
}

// A service against the test server, installing over a stand-in executable in a temporary
// folder, as the macOS build would (its manifest entry is "darwin").
class UpdateServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(target, oldProgram);
    ::chmod(target.c_str(), 0755);
  }

  UpdateOptions options() {
    UpdateOptions o;
    o.baseUrl = server.origin();
    o.currentVersion = "1.8.0";
    o.platform = "darwin";
    o.targetPath = target;
    o.restartArgv = {target};
    o.caFile = server.caFile();
    return o;
  }

  std::unique_ptr<UpdateService> makeService(UpdateOptions o) {
    auto service = std::make_unique<UpdateService>(std::move(o));
    service->Startup(HostContext{.host = shell});
    return service;
  }
  std::unique_ptr<UpdateService> makeService() { return makeService(options()); }

  // Publishes 1.9.0 with `body` as its download and `checksum` in the manifest.
  void publish(const std::string& body, const std::string& checksum) {
    server.route(kManifestPath, 200, manifestJson("1.9.0", "orvane-1.9.0", checksum));
    server.route(kDownloadPath, 200, body);
  }

  bool downloaded() const {
    for (const auto& path : server.requests())
      if (path == kDownloadPath) return true;
    return false;
  }

  void expectTargetUnchanged() {
    EXPECT_EQ(readFile(target), oldProgram);
    EXPECT_FALSE(exists(dir / ".orvane.old"));
  }

  HttpsTestServer server;
  TempDir dir;
  std::string target = dir / "orvane";
  std::string oldProgram = "#!/bin/sh\nexit 0\n";
  // The new program announces that it was started, so the restart can be seen.
  std::string marker = dir / "restarted";
  std::string newProgram = "#!/bin/sh\necho started > '" + marker + "'\n";
  std::shared_ptr<RecorderHost> shell = std::make_shared<RecorderHost>();
};

TEST_F(UpdateServiceTest, InstallsANewerVersionAndRestartsIntoIt) {
  publish(newProgram, encodeHex(sha256Digest(newProgram)));
  auto service = makeService();

  Result<void> r = service->CheckAndApplyUpdate();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(shell->statuses(),
            (std::vector<std::string>{R"(["checking"])", R"(["downloading","1.9.0"])",
                                      R"(["restarting"])"}));
  EXPECT_EQ(shell->quits(), 1);
  EXPECT_EQ(readFile(target), newProgram);
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_FALSE(exists(dir / ".orvane.old"));
  EXPECT_FALSE(exists(dir / ".orvane.new"));

  // The restart runs the installed file, not the one that was running.
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (readFile(marker) != "started\n" && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(readFile(marker), "started\n");
}

#ifdef ORVANE_UPDATE_STANDIN
// With the defaults the service replaces the running program's own file and restarts from its
// name. The running file has been renamed to ".NAME.old" and deleted by then, so the name must
// be the one the program was started under, not what the kernel's link to it reads afterwards.
TEST_F(UpdateServiceTest, RestartAfterUpdatingItsOwnFileRunsTheNewFile) {
  std::string program = dir / "orvane-brimlow";
  std::filesystem::copy_file(ORVANE_UPDATE_STANDIN, program);
  ::chmod(program.c_str(), 0755);
  server.route(kManifestPath, 200,
               R"({"version":"1.9.0","linux":{"filename":"orvane-1.9.0","checksum":")" +
                   encodeHex(sha256Digest(newProgram)) + R"("}})");
  server.route(kDownloadPath, 200, newProgram);

  testing::ChildProcess run({program, server.origin(), server.caFile()});
  ASSERT_TRUE(run.started());
  int status = run.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  std::string out = run.ReadAll(1);
  EXPECT_NE(out.find("update:status [\"restarting\"]\nquit\nok\n"), std::string::npos) << out;
  EXPECT_EQ(readFile(program), newProgram);

  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (readFile(marker) != "started\n" && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(readFile(marker), "started\n");
}
#endif

// Who owns the program's file, with the writability of its folder given: a package manager's
// folders, and any folder the user cannot write, keep the program out of its own way.
TEST(UpdateOwnership, PackageManagerOwnsSystemFoldersAndFoldersTheUserCannotWrite) {
  struct Case {
    std::string executable;
    bool folderWritable;
    bool packageManaged;
  };
  const std::vector<Case> cases = {
      {"/usr/bin/orvane-brimlow", true, true},  // root may write there; dpkg still owns it
      {"/usr/local/bin/orvane-brimlow", true, true},
      {"/opt/orvane/bin/orvane-brimlow", true, true},
      {"/usr", true, true},
      {"/home/ana/bin/orvane-brimlow", true, false},
      {"/home/ana/bin/orvane-brimlow", false, true},
      {"/work/build/orvane-brimlow", true, false},
      {"/usrlocal/orvane-brimlow", true, false},  // only the folders themselves count
      {"/optional/orvane-brimlow", true, false},
      {"/srv/apps/orvane-brimlow", false, true},
  };
  for (const auto& c : cases) {
    std::string asked;
    bool owned = OwnedByPackageManager(c.executable, [&](const std::string& folder) {
      asked = folder;
      return c.folderWritable;
    });
    EXPECT_EQ(owned, c.packageManaged) << c.executable << " writable " << c.folderWritable;
    if (!asked.empty()) EXPECT_EQ(asked, c.executable.substr(0, c.executable.rfind('/')));
  }
}

// A copy the package manager owns is never replaced: the check at start ends as up to date
// would, without asking the server, and an install asked for on its own is refused.
TEST_F(UpdateServiceTest, ACopyThePackageManagerOwnsIsNeverReplaced) {
  publish(newProgram, encodeHex(sha256Digest(newProgram)));
  UpdateOptions o = options();
  std::vector<std::string> asked;
  o.folderWritable = [&](const std::string& folder) {
    asked.push_back(folder);
    return false;
  };
  auto service = makeService(std::move(o));
  EXPECT_TRUE(service->UpdatesFromPackageManager());
  EXPECT_EQ(asked, std::vector<std::string>{dir.path()});

  Result<void> r = service->CheckAndApplyUpdate();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(shell->statuses(), (std::vector<std::string>{R"(["checking"])", R"(["up-to-date"])"}));
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(shell->quits(), 0);

  ASSERT_TRUE(service->CheckForUpdates().value());
  Result<void> applied = service->ApplyUpdate();
  ASSERT_FALSE(applied.ok());
  EXPECT_EQ(applied.error(), "this copy is updated by the system's package manager");
  EXPECT_FALSE(downloaded());
  expectTargetUnchanged();
  EXPECT_FALSE(exists(dir / ".orvane.new"));

  // The same file in a folder the user may write updates itself.
  auto own = makeService();
  EXPECT_FALSE(own->UpdatesFromPackageManager());
}

#ifdef ORVANE_UPDATE_STANDIN
// The real check, with the program in a folder its user cannot write. The tests run as root,
// who may write every folder, so the program runs as nobody (setpriv): only then does the
// system's own answer say no.
TEST_F(UpdateServiceTest, AProgramInAFolderItsUserCannotWriteLeavesItself) {
  if (std::system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setpriv";
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a program as nobody";
  // Root's folder, which nobody may enter and read but not write.
  std::string folder = dir / "installed";
  std::filesystem::create_directory(folder);
  ::chmod(dir.path().c_str(), 0755);
  ::chmod(folder.c_str(), 0755);
  std::string program = folder + "/orvane-brimlow";
  std::filesystem::copy_file(ORVANE_UPDATE_STANDIN, program);
  ::chmod(program.c_str(), 0755);
  const std::string before = readFile(program);
  server.route(kManifestPath, 200,
               R"({"version":"1.9.0","linux":{"filename":"orvane-1.9.0","checksum":")" +
                   encodeHex(sha256Digest(newProgram)) + R"("}})");
  server.route(kDownloadPath, 200, newProgram);

  testing::ChildProcess run({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                             program, server.origin(), server.caFile()});
  ASSERT_TRUE(run.started());
  std::string out = run.ReadAll(1);
  std::string err = run.ReadAll(2);
  int status = run.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << err;
  EXPECT_EQ(WEXITSTATUS(status), 0) << err;
  EXPECT_EQ(out, "update:status [\"checking\"]\nupdate:status [\"up-to-date\"]\nok\n") << err;
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(readFile(program), before);
  EXPECT_FALSE(exists(folder + "/.orvane-brimlow.new"));
}
#endif

// The application has ended (the window closed, or SIGTERM) while a download was on its way:
// the download is of no use any more, and installing or restarting now would act for a user
// who has quit.
TEST_F(UpdateServiceTest, NothingIsInstalledOrStartedAfterTheApplicationEnded) {
  server.route(kManifestPath, 200,
               manifestJson("1.9.0", "orvane-1.9.0", encodeHex(sha256Digest(newProgram))));
  server.route(kDownloadPath, [&](const httplib::Request&, httplib::Response& res) {
    server.waitForRelease();
    res.set_content(newProgram, "application/octet-stream");
  });
  auto service = std::make_unique<UpdateService>(options());
  HostContext ctx{.host = shell};
  service->Startup(ctx);

  Result<void> r = Ok();
  std::thread update([&] { r = service->CheckAndApplyUpdate(); });
  while (!downloaded()) std::this_thread::sleep_for(1ms);
  ctx.life->Cancel();
  server.release();
  update.join();

  EXPECT_FALSE(r.ok());
  expectTargetUnchanged();
  EXPECT_FALSE(exists(dir / ".orvane.new"));
  EXPECT_EQ(shell->quits(), 0);
  EXPECT_FALSE(exists(marker));
}

TEST_F(UpdateServiceTest, UpperCaseChecksumIsAccepted) {
  std::string checksum = encodeHex(sha256Digest(newProgram));
  for (char& c : checksum) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  publish(newProgram, checksum);
  auto service = makeService();
  ASSERT_TRUE(service->CheckForUpdates().value());
  Result<void> r = service->ApplyUpdate();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(readFile(target), newProgram);
}

TEST_F(UpdateServiceTest, ManifestAnswered404) {
  // A manifest held from an earlier check survives the failed one.
  publish(newProgram, encodeHex(sha256Digest(newProgram)));
  auto service = makeService();
  ASSERT_TRUE(service->CheckForUpdates().value());
  server.route(kManifestPath, 404, "not here");

  Result<void> r = service->CheckAndApplyUpdate();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "update server returned 404");
  EXPECT_EQ(
      shell->statuses(),
      (std::vector<std::string>{R"(["checking"])", R"(["error","update server returned 404"])"}));
  EXPECT_EQ(service->GetLatestVersion(), "1.9.0");
  EXPECT_FALSE(downloaded());
  expectTargetUnchanged();
}

TEST_F(UpdateServiceTest, MalformedManifest) {
  server.route(kManifestPath, 200, R"({"version":"1.7.0"})");
  auto service = makeService();
  ASSERT_FALSE(service->CheckForUpdates().value());
  server.route(kManifestPath, 200, R"({"version": "1.9.0", "darwin": )");

  Result<void> r = service->CheckAndApplyUpdate();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("failed to parse version manifest: ", 0), 0u) << r.error();
  auto statuses = shell->statuses();
  ASSERT_EQ(statuses.size(), 2u);
  EXPECT_EQ(statuses[1].rfind(R"(["error","failed to parse version manifest: )", 0), 0u)
      << statuses[1];
  EXPECT_EQ(service->GetLatestVersion(), "1.7.0");
  EXPECT_FALSE(downloaded());
}

TEST_F(UpdateServiceTest, EqualOrOlderVersionIsUpToDate) {
  for (const char* version : {"1.8.0", "1.8", "1.8.0.7", "v1.8.0", "1.7.9", "", "V2.0.0"}) {
    SCOPED_TRACE(version);
    server.route(kDownloadPath, 200, newProgram);
    server.route(kManifestPath, 200,
                 manifestJson(version, "orvane-1.9.0", encodeHex(sha256Digest(newProgram))));
    auto service = makeService();
    Result<void> r = service->CheckAndApplyUpdate();
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(shell->statuses(),
              (std::vector<std::string>{R"(["checking"])", R"(["up-to-date"])"}));
    EXPECT_EQ(shell->quits(), 0);
    EXPECT_FALSE(downloaded());
    expectTargetUnchanged();

    // Never a downgrade or a reinstall, even when asked directly.
    Result<void> applied = service->ApplyUpdate();
    ASSERT_FALSE(applied.ok());
    EXPECT_EQ(applied.error(), "no newer version available");
    EXPECT_EQ(service->GetLatestVersion(), version);
    EXPECT_EQ(ToJson(service->GetUpdateInfo()),
              std::string(R"({"available":false,"current_version":"1.8.0","latest_version":")") +
                  version + "\"}");
    shell = std::make_shared<RecorderHost>();
  }
}

TEST_F(UpdateServiceTest, BeforeAnyCheck) {
  auto service = makeService();
  EXPECT_EQ(service->GetCurrentVersion(), "1.8.0");
  EXPECT_EQ(service->GetLatestVersion(), "");
  EXPECT_EQ(ToJson(service->GetUpdateInfo()),
            R"({"available":false,"current_version":"1.8.0","latest_version":""})");
  Result<void> r = service->ApplyUpdate();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "no update checked yet, call CheckForUpdates first");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(UpdateServiceTest, NewerVersionFoundIsReported) {
  publish(newProgram, encodeHex(sha256Digest(newProgram)));
  auto service = makeService();
  ASSERT_TRUE(service->CheckForUpdates().value());
  EXPECT_EQ(ToJson(service->GetUpdateInfo()),
            R"({"available":true,"current_version":"1.8.0","latest_version":"1.9.0"})");
  EXPECT_FALSE(downloaded());
}

// Failures of the install step: each is announced after "downloading", and leaves the running
// program's file as it was.
struct InstallFailure {
  const char* name;
  std::string manifest;  // published as version.json
  int downloadStatus;    // of the download, whose body is always the new program
  std::string error;     // the whole error, or its beginning when `prefixOnly`
  bool prefixOnly;
  bool downloads;  // whether the download is requested before the failure
};

class UpdateServiceInstallFailureTest : public UpdateServiceTest,
                                        public ::testing::WithParamInterface<InstallFailure> {};

TEST_P(UpdateServiceInstallFailureTest, IsReportedAndChangesNothing) {
  const InstallFailure& c = GetParam();
  server.route(kManifestPath, 200, c.manifest);
  server.route(kDownloadPath, c.downloadStatus, newProgram);
  auto service = makeService();

  Result<void> r = service->CheckAndApplyUpdate();
  ASSERT_FALSE(r.ok());
  if (c.prefixOnly) {
    EXPECT_EQ(r.error().rfind(c.error, 0), 0u) << r.error();
  } else {
    EXPECT_EQ(r.error(), c.error);
  }
  auto statuses = shell->statuses();
  ASSERT_EQ(statuses.size(), 3u);
  EXPECT_EQ(statuses[0], R"(["checking"])");
  EXPECT_EQ(statuses[1], R"(["downloading","1.9.0"])");
  std::string errorJson;
  AppendJsonString(errorJson, r.error());
  EXPECT_EQ(statuses[2], R"(["error",)" + errorJson + "]");
  EXPECT_EQ(shell->quits(), 0);
  EXPECT_EQ(downloaded(), c.downloads);
  expectTargetUnchanged();
  EXPECT_FALSE(exists(dir / ".orvane.new"));
  // The manifest stays held after a failed install.
  EXPECT_EQ(service->GetLatestVersion(), "1.9.0");
}

// A well-formed checksum that belongs to some other file than the download.
std::string otherSum() { return encodeHex(sha256Digest("some other file")); }

INSTANTIATE_TEST_SUITE_P(
    Update, UpdateServiceInstallFailureTest,
    ::testing::Values(
        InstallFailure{"ChecksumMismatch", manifestJson("1.9.0", "orvane-1.9.0", otherSum()), 200,
                       "update failed (rolled back): ", true, true},
        InstallFailure{"Checksum63Digits",
                       manifestJson("1.9.0", "orvane-1.9.0", otherSum().substr(1)), 200,
                       "invalid checksum in manifest: odd length hex string", false, true},
        InstallFailure{"ChecksumNotHex",
                       manifestJson("1.9.0", "orvane-1.9.0", "zz" + otherSum().substr(2)), 200,
                       "invalid checksum in manifest: invalid hex digit 'z'", false, true},
        InstallFailure{"ChecksumEmpty", manifestJson("1.9.0", "orvane-1.9.0", ""), 200,
                       "no checksum in manifest for darwin", false, true},
        InstallFailure{"ChecksumMissing",
                       R"({"version":"1.9.0","darwin":{"filename":"orvane-1.9.0"}})", 200,
                       "no checksum in manifest for darwin", false, true},
        InstallFailure{"DownloadAnswered500", manifestJson("1.9.0", "orvane-1.9.0", otherSum()),
                       500, "download returned 500", false, true},
        InstallFailure{"NoFileForThisPlatform",
                       R"({"version":"1.9.0","darwin":{"checksum":"00"},
                           "linux":{"filename":"orvane-1.9.0","checksum":"00"}})",
                       200, "no update available for darwin", false, false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(UpdateServiceTest, ServerThatNeverAnswersRunsIntoTheTimeLimit) {
  // A socket that listens but is never served: the connection is made, no byte ever comes back.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 8), 0);
  socklen_t length = sizeof addr;
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length), 0);

  auto o = options();
  o.baseUrl = "https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
  o.manifestLimits = {.connect = 1s, .total = 2s};
  auto service = makeService(o);
  Result<void> r = service->CheckAndApplyUpdate();
  ::close(fd);

  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("failed to check for updates: ", 0), 0u) << r.error();
  auto statuses = shell->statuses();
  ASSERT_EQ(statuses.size(), 2u);
  EXPECT_EQ(statuses[1].rfind(R"(["error","failed to check for updates: )", 0), 0u) << statuses[1];
  expectTargetUnchanged();
}

TEST_F(UpdateServiceTest, StalledDownloadIsAbandoned) {
  server.route(kManifestPath, 200,
               manifestJson("1.9.0", "orvane-1.9.0", encodeHex(sha256Digest(newProgram))));
  // Sends a few bytes of a long file, then nothing more until the test ends.
  server.route(kDownloadPath, [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(1 << 20, "application/octet-stream",
                             [&](size_t, size_t, httplib::DataSink& sink) {
                               sink.write("#!/bin/sh\n", 10);
                               server.waitForRelease();
                               return false;
                             });
  });
  auto o = options();
  o.downloadLimits = {.connect = 5s, .lowSpeedBytesPerSecond = 1024, .lowSpeedTime = 1s};
  auto service = makeService(o);

  Result<void> r = service->CheckAndApplyUpdate();
  server.release();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("failed to download update: ", 0), 0u) << r.error();
  auto statuses = shell->statuses();
  ASSERT_EQ(statuses.size(), 3u);
  EXPECT_EQ(statuses[2].rfind(R"(["error","failed to download update: )", 0), 0u);
  expectTargetUnchanged();
}

TEST_F(UpdateServiceTest, FailedRestartIsReturnedWithoutAnEvent) {
  publish(newProgram, encodeHex(sha256Digest(newProgram)));
  auto o = options();
  o.restartArgv = {dir / "no-such-program"};
  auto service = makeService(o);

  Result<void> r = service->CheckAndApplyUpdate();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("failed to start new process: ", 0), 0u) << r.error();
  EXPECT_EQ(shell->statuses().back(), R"(["restarting"])");
  EXPECT_EQ(shell->quits(), 0);
  // The new version stays installed; the next start runs it.
  EXPECT_EQ(readFile(target), newProgram);
}

TEST_F(UpdateServiceTest, OverlappingInstallsLeaveAWholeProgram) {
  // Large enough that two unserialized writers of the same ".new" file would interleave.
  std::string big = newProgram + std::string(8 << 20, '#') + "\n";
  publish(big, encodeHex(sha256Digest(big)));
  auto service = makeService();
  ASSERT_TRUE(service->CheckForUpdates().value());

  Result<void> first = Ok(), second = Ok();
  std::thread other([&] { second = service->ApplyUpdate(); });
  first = service->ApplyUpdate();
  other.join();
  EXPECT_TRUE(first.ok()) << first.error();
  EXPECT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(readFile(target), big);
  EXPECT_FALSE(exists(dir / ".orvane.new"));
  EXPECT_FALSE(exists(dir / ".orvane.old"));
}

}  // namespace
}  // namespace orvane
