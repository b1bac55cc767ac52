/*
 * Checks how the bridge's script is put into a page and what the generated script contains.
 * InjectScript has to place it ahead of the page's own scripts, which may rely on it as soon as
 * they run.
 */
#include "bridge/bridge_script.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(InjectScript, GoesBeforeEveryScriptOfThePage) {
  // The places are tried in order: right after the opening head tag, before the first script,
  // before the closing body tag, and last at the end of the text.
  struct Case {
    const char* html;
    const char* expected;
  } cases[] = {
      {"<html><head><title>t</title><script src=a.js></script></head></html>",
       "<html><head><script>S</script><title>t</title><script src=a.js></script></head></html>"},
      {"<HTML><HEAD lang=en>\n<script></script>",
       "<HTML><HEAD lang=en><script>S</script>\n<script></script>"},
      // <header> is not <head>.
      {"<body><header>x</header><script src=a.js></script></body>",
       "<body><header>x</header><script>S</script><script src=a.js></script></body>"},
      {"<body><p>no scripts</p></body>", "<body><p>no scripts</p><script>S</script></body>"},
      {"plain", "plain<script>S</script>"},
  };
  for (const auto& c : cases) EXPECT_EQ(InjectScript(c.html, "S"), c.expected) << c.html;
}

TEST(BridgeScript, DefinesEveryMethodAndCannotEndItsOwnTag) {
  // An HTML parser ends a script at "</script" even inside a quoted string, so the third name must
  // come out with that sequence broken up.
  std::string script = BridgeScript(
      {"main.App.ScanFolder", "updater.UpdateService.GetUpdateInfo", "x.Y.</script><b>"});
  EXPECT_NE(script.find("\"main.App.ScanFolder\""), std::string::npos);
  EXPECT_NE(script.find("\"updater.UpdateService.GetUpdateInfo\""), std::string::npos);
  EXPECT_NE(script.find("EventsOn"), std::string::npos);
  EXPECT_NE(script.find("\"runtime:clipboard\""), std::string::npos);
  EXPECT_EQ(script.find("</"), std::string::npos);
}

}  // namespace
}  // namespace orvane
