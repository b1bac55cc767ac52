// orvane-brimlow-web as a user runs it: a real process, its first output line, a browser-like
// page load, and its end on a signal.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <thread>

#include "app/child_process.h"
#include "bridge/bridge_client.h"
#include "system/standin_tools.h"

namespace orvane {
namespace {

using testing::ChildProcess;

#ifdef ORVANE_WEB_PROGRAM

TEST(WebProgram, PrintsItsAddressServesThePageAndEndsOnSigterm) {
  ChildProcess web({ORVANE_WEB_PROGRAM}, {"ORVANE_TRACE=1"});
  ASSERT_TRUE(web.started());
  auto line = web.ReadLine(1);
  ASSERT_TRUE(line);
  std::smatch m;
  ASSERT_TRUE(
      std::regex_match(*line, m, std::regex(R"(http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{64}))")))
      << *line;
  int port = std::stoi(m[1]);
  std::string token = m[2];

  httplib::Client c("127.0.0.1", port);
  auto page = c.Get(("/?token=" + token).c_str());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("window.go"), std::string::npos);
  std::string cookie = page->get_header_value("Set-Cookie");
  cookie = cookie.substr(0, cookie.find(';'));
  auto call = c.Post("/call", {{"Cookie", cookie}, {"Origin", "http://127.0.0.1:" + m[1].str()}},
                     R"({"name":"main.App.GetPlatform","args":[]})", "application/json");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->body, R"({"result":"linux"})");
  auto refused =
      c.Post("/call", R"({"name":"main.App.GetPlatform","args":[]})", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);

  // The trace names the call and nothing else: no argument, no token.
  auto trace = web.ReadLine(2);
  ASSERT_TRUE(trace);
  EXPECT_EQ(*trace, "call main.App.GetPlatform");

  web.Signal(SIGTERM);
  int status = web.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(web.ReadAll(1), "");  // the address was the only line
  EXPECT_EQ(web.ReadAll(2).find(token), std::string::npos);
}

/// A running orvane-brimlow-web and a client that calls its bound methods as the page does.
class WebSession {
 public:
  explicit WebSession(std::vector<std::string> argv = {ORVANE_WEB_PROGRAM}) : web_(argv) {
    auto line = web_.ReadLine(1);
    std::smatch m;
    if (!line ||
        !std::regex_match(*line, m, std::regex(R"(http://127\.0\.0\.1:(\d+)/\?token=(\w+))")))
      return;
    port_ = std::stoi(m[1]);
    token_ = m[2];
  }
  bool ready() const { return port_ > 0; }
  ChildProcess& process() { return web_; }

  /// POST /call on a connection of its own; nothing when no answer came.
  std::optional<std::string> Call(const std::string& name, const std::string& argsJson) {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(std::chrono::seconds(120));
    auto r = c.Post("/call",
                    {{"Authorization", "Bearer " + token_},
                     {"Origin", "http://127.0.0.1:" + std::to_string(port_)}},
                    R"({"name":")" + name + R"(","args":)" + argsJson + "}", "application/json");
    if (!r) return std::nullopt;
    return r->body;
  }

 private:
  ChildProcess web_;
  int port_ = 0;
  std::string token_;
};

// A tool the program starts (and whatever that tool starts, which can live for hours) holds
// nothing of the server: no end of its signal pipe, no client connection, no event stream.
// This one writes to every descriptor it holds above standard input.
TEST(WebProgram, ToolWritingToEveryDescriptorItHoldsLeavesTheServerRunning) {
  testing::TempDir dir;
  std::string bin = dir.path() + "/bin";
  std::filesystem::create_directory(bin);
  std::ofstream(bin + "/xdg-open") << "#!/bin/bash\n"
                                      "trap '' PIPE\n"
                                      "for f in /proc/$$/fd/*; do\n"
                                      "  n=${f##*/}\n"
                                      "  [ \"$n\" -gt 0 ] && { printf x >&\"$n\"; } 2>/dev/null\n"
                                      "done\n"
                                      ": > \"$HOSTILE_DONE\"\n";
  chmod((bin + "/xdg-open").c_str(), 0755);
  std::string done = dir.path() + "/done";
  testing::ScopedEnv path("PATH", bin + ":/usr/bin:/bin");
  testing::ScopedEnv marker("HOSTILE_DONE", done);

  WebSession web;
  ASSERT_TRUE(web.ready());
  (void)web.Call("main.App.OpenFile", R"([")" + dir.path() + R"("])");
  ASSERT_TRUE(testing::AwaitCondition([&] { return access(done.c_str(), F_OK) == 0; }));

  // Still serving: a quit would have ended the process, a written-to connection garbled it.
  auto platform = web.Call("main.App.GetPlatform", "[]");
  ASSERT_TRUE(platform);
  EXPECT_EQ(*platform, R"({"result":"linux"})");
  web.process().Signal(SIGTERM);
  int status = web.process().Wait();
  ASSERT_TRUE(WIFEXITED(status));
}

// A quit ends the process at once whatever bound call is running: here a move to the Trash
// whose tool does not come back.
TEST(WebProgram, SigtermEndsTheProgramWhileABoundCallIsStuck) {
  testing::StandinTools tools({"gio"});
  tools.Hold();
  testing::TempDir dir;
  std::string file = dir.path() + "/file";
  std::ofstream(file) << "x";

  WebSession web;
  ASSERT_TRUE(web.ready());
  std::thread stuck([&] { (void)web.Call("main.App.MoveToTrash", R"([")" + file + R"("])"); });
  tools.AwaitRecords(1);

  web.process().Signal(SIGTERM);
  int status = web.process().Wait();
  EXPECT_EQ(tools.Finished(), 0u) << "the program waited for the tool";
  tools.Release();
  stuck.join();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(WebProgram, PortOptionAndItsErrors) {
  ChildProcess first({ORVANE_WEB_PROGRAM});
  auto line = first.ReadLine(1);
  ASSERT_TRUE(line);
  std::string port = line->substr(17, line->find('/', 17) - 17);  // after "http://127.0.0.1:"

  // The same port again: taken.
  ChildProcess second({ORVANE_WEB_PROGRAM, "--port", port});
  int status = second.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(second.ReadAll(2).rfind("Error: cannot listen on 127.0.0.1:" + port, 0), 0u);

  for (const char* bad : {"x", "70000", "-1", "12ab"}) {
    ChildProcess wrong({ORVANE_WEB_PROGRAM, "--port", bad});
    int s = wrong.Wait();
    ASSERT_TRUE(WIFEXITED(s));
    EXPECT_EQ(WEXITSTATUS(s), 2) << bad;
  }
  first.Signal(SIGINT);
  status = first.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A tool the program starts must not reach the program's own descriptors: this one writes to
// every descriptor it holds (the server's sockets, its signal pipe, its client connections, if
// they leaked into it), as a careless or hostile tool would.
constexpr const char* kScribbler = R"(#!/usr/bin/perl
opendir(my $d, "/proc/self/fd") or die;
my @fds = grep { /^\d+$/ } readdir($d);
closedir($d);
for my $fd (@fds) {
  open(my $h, ">&=", $fd) or next;
  syswrite($h, "GET / HTTP/1.1\r\nHost: x\r\n\r\nquit\n");
}
open(my $done, ">", "$ENV{SCRIBBLER_DONE}") or die;
close($done);
)";

TEST(WebProgram, AToolThatWritesToEveryDescriptorItHoldsLeavesTheServerRunning) {
  testing::TempDir dir;
  std::string bin = dir.path() + "/bin";
  std::filesystem::create_directory(bin);
  std::ofstream(bin + "/xdg-open") << kScribbler;
  chmod((bin + "/xdg-open").c_str(), 0755);
  std::string done = dir.path() + "/done";

  ChildProcess web({ORVANE_WEB_PROGRAM},
                   {"PATH=" + bin + ":/usr/bin:/bin", "SCRIBBLER_DONE=" + done});
  auto line = web.ReadLine(1);
  ASSERT_TRUE(line);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(*line, m,
                               std::regex(R"(http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{64}))")));
  testing::BridgeClient client(std::stoi(m[1]), m[2]);
  testing::EventReader events(std::stoi(m[1]), m[2]);
  ASSERT_TRUE(events.AwaitConnected());

  auto opened = client.Call("main.App.OpenFile", R"(["/tmp"])");
  ASSERT_EQ(opened.status, 200);
  ASSERT_TRUE(testing::AwaitCondition([&] { return std::filesystem::exists(done); }));

  // Whatever it wrote, the program goes on: it has not ended, and it still answers.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(waitpid(web.pid(), nullptr, WNOHANG), 0) << "the program ended";
  auto call = client.Call("main.App.GetPlatform");
  ASSERT_EQ(call.status, 200);
  EXPECT_EQ(call.result(), "linux");
  web.Signal(SIGTERM);
  int status = web.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// --open imports each file before the address is printed; a file that cannot be read costs one
// line on standard error naming it (and the byte offset where it broke), and nothing more. A
// FIFO is refused at once, not waited on.
TEST(WebProgram, OpenImportsScanFilesAndReportsTheBrokenOnesOnOneLineEach) {
  testing::TempDir dir;
  const std::string good = dir.path() + "/good.json";
  const std::string broken = dir.path() + "/broken.json";
  const std::string missing = dir.path() + "/missing.json";
  const std::string root = dir.path() + "/far/away";
  std::ofstream(good) << R"([1,2,{"progname":"ncdu","progver":"1.18","timestamp":1700000000},)"
                         R"([{"name":")" +
                             root +
                             R"("},{"name":"a.bin","dsize":4096},)"
                             R"([{"name":"sub"},{"name":"b.bin","dsize":8192}]]])";
  std::ofstream(broken) << R"([1,2,{},[{"name":"/x"},{"name":"a","dsize":1}, )";
  const std::string fifo = dir.path() + "/fifo.json";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  WebSession web({ORVANE_WEB_PROGRAM, "--open", broken, good, "--open", missing, fifo});
  ASSERT_TRUE(web.ready());
  auto first = web.process().ReadLine(2);
  auto second = web.process().ReadLine(2);
  auto third = web.process().ReadLine(2);
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(*third, "Error: cannot open scan " + fifo + ": open " + fifo + ": not a regular file");
  EXPECT_EQ(first->rfind("Error: cannot open scan " + broken + ": ", 0), 0u) << *first;
  EXPECT_NE(first->find(" at byte "), std::string::npos) << *first;
  EXPECT_EQ(second->rfind("Error: cannot open scan " + missing + ": ", 0), 0u) << *second;

  auto scans = web.Call("main.App.GetImportedScans", "[]");
  ASSERT_TRUE(scans);
  EXPECT_NE(scans->find(R"("path":")" + root + R"(","imported":true,"scanTime":1700000000)"),
            std::string::npos)
      << *scans;
  auto sub = web.Call("main.App.GetFolderContents", R"([")" + root + R"(/sub"])");
  ASSERT_TRUE(sub);
  EXPECT_NE(sub->find("b.bin"), std::string::npos) << *sub;

  web.process().Signal(SIGTERM);
  int status = web.process().Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(web.process().ReadAll(2), "");  // one line per broken file, nothing else
}

TEST(WebProgram, OpenWithoutAFileIsAUsageError) {
  for (auto argv : std::vector<std::vector<std::string>>{
           {ORVANE_WEB_PROGRAM, "--open"}, {ORVANE_WEB_PROGRAM, "--open", "--port", "0"}}) {
    ChildProcess wrong(argv);
    int s = wrong.Wait();
    ASSERT_TRUE(WIFEXITED(s));
    EXPECT_EQ(WEXITSTATUS(s), 2);
    EXPECT_EQ(wrong.ReadAll(2).rfind("Error: --open takes one or more scan files\n", 0), 0u);
  }
}

#endif

}  // namespace
}  // namespace orvane
