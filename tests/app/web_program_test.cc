// orvane-brimlow-web as a user runs it: a real process, its first output line, a browser-like
// page load, and its end on a signal.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "app/child_process.h"
#include "shell/bridge_client.h"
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
  GTEST_SKIP() << "waits for children to stop inheriting the program's descriptors (its signal "
                  "pipe above all: a write there ends the program); enable with that fix";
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

#endif

}  // namespace
}  // namespace orvane
