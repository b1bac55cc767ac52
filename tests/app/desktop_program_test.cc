// orvane-brimlow as a user runs it: without a display, and with one (Xvfb), where its window
// opens with its title, the page calls the backend, and a screenshot is kept for people to see.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include "app/child_process.h"

namespace orvane {
namespace {

using testing::ChildProcess;

#ifdef ORVANE_DESKTOP_PROGRAM

bool onPath(const std::string& tool) {
  ChildProcess which({"sh", "-c", "command -v \"$0\"", tool});
  int status = which.Wait();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(DesktopProgram, WithoutADisplayWritesOneErrorLineAndExitsZero) {
  ChildProcess app({ORVANE_DESKTOP_PROGRAM}, {}, {"DISPLAY", "WAYLAND_DISPLAY"});
  ASSERT_TRUE(app.started());
  int status = app.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string err = app.ReadAll(2);
  EXPECT_EQ(err.rfind("Error: ", 0), 0u) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "more than one line: " << err;
  EXPECT_EQ(app.ReadAll(1), "");
}

TEST(DesktopProgram, OpensItsWindowAndThePageCallsTheBackend) {
  if (!onPath("xvfb-run")) GTEST_SKIP() << "xvfb-run is missing: cannot open a window here";
  if (!onPath("import")) GTEST_SKIP() << "ImageMagick's import is missing: cannot see the window";

  // The shell names the display, its own pid and the X authority file, then becomes the program.
  ChildProcess x({"xvfb-run", "-a", "-s", "-screen 0 1280x800x24", "sh", "-c",
                  "echo \"$DISPLAY $$ $XAUTHORITY\"; exec \"$0\"", ORVANE_DESKTOP_PROGRAM},
                 {"ORVANE_TRACE=1"}, {"WAYLAND_DISPLAY"});
  ASSERT_TRUE(x.started());
  auto hello = x.ReadLine(1);
  ASSERT_TRUE(hello) << x.ReadAll(2);
  std::istringstream fields(*hello);
  std::string display, xauthority;
  pid_t app = 0;
  fields >> display >> app >> xauthority;
  ASSERT_GT(app, 0) << *hello;
  const std::vector<std::string> xEnv = {"XAUTHORITY=" + xauthority};

  // The page has loaded through the bridge and made its first call.
  std::string stderrSeen;
  bool called = false;
  while (auto line = x.ReadLine(2, std::chrono::seconds(120))) {
    if (line->rfind("call ", 0) == 0) {
      called = true;
      break;
    }
    stderrSeen += *line + "\n";
  }
  ASSERT_TRUE(called) << "no call from the page; stderr:\n" << stderrSeen;

  // The window carries its title: import finds windows by name.
  std::filesystem::create_directories(ORVANE_SCREENSHOT_DIR);
  std::string windowShot = std::string(ORVANE_SCREENSHOT_DIR) + "/desktop-window.png";
  ChildProcess byTitle({"import", "-display", display, "-window", "Orvane Brimlow", windowShot},
                       xEnv);
  int status = byTitle.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "no window titled \"Orvane Brimlow\": " << byTitle.ReadAll(2);
  // The screenshot for people to look at: taken once the page has drawn something (more than
  // one colour inside the window), or after a bounded wait when it never does.
  std::string screenShot = std::string(ORVANE_SCREENSHOT_DIR) + "/desktop.png";
  for (int attempt = 0; attempt < 120; ++attempt) {
    ChildProcess screen({"import", "-display", display, "-window", "root", screenShot}, xEnv);
    status = screen.Wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << screen.ReadAll(2);
    ChildProcess probe(
        {"convert", screenShot, "-crop", "1000x600+140+120", "-format", "%k", "info:"});
    if (probe.ReadAll(1) != "1") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }

  // SIGTERM ends it cleanly.
  kill(app, SIGTERM);
  status = x.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

#endif

}  // namespace
}  // namespace orvane
