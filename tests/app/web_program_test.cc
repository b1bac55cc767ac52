// orvane-brimlow-web as a user runs it: a real process, its first output line, a browser-like
// page load, and its end on a signal.
#include <gtest/gtest.h>
#include <httplib.h>

#include <regex>

#include "app/child_process.h"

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

#endif

}  // namespace
}  // namespace orvane
