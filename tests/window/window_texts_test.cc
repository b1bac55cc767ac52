#include "window/window_texts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/program.h"
#include "bridge/page_files.h"

namespace orvane {
namespace {

TEST(WindowTexts, LookUpInTheLanguageThenInEnglishThenByName) {
  auto texts = ParseWindowTexts(R"({
    "en": {"about": "About {{name}}", "quit": "Quit {{name}}", "close": "_Close"},
    "ro": {"about": "Despre {{name}}", "skipped": 3}
  })");
  ASSERT_TRUE(texts.ok()) << texts.error();
  struct Case {
    const char* language;
    const char* name;
    std::string text;
  };
  for (const Case& c : {
           Case{"ro", "about", "Despre Orvane Brimlow"},
           Case{"ro", "quit", "Quit Orvane Brimlow"},  // not in Romanian: the English text
           Case{"en", "about", "About Orvane Brimlow"},
           Case{"fr", "close", "_Close"},     // a language without texts speaks English
           Case{"ro", "skipped", "skipped"},  // a value that is no text is left out
           Case{"en", "missing", "missing"},  // a build without the page has no texts
       }) {
    EXPECT_EQ(WindowText(*texts, c.language, c.name, "Orvane Brimlow"), c.text)
        << c.language << " " << c.name;
  }
  EXPECT_EQ(WindowText(*texts, "en", "about", "{{name}}"), "About {{name}}");  // no loop
}

TEST(WindowTexts, RefusesWhatIsNoTableOfTexts) {
  for (const char* json : {"", "[]", "{\"en\": []}", "{\"en\": \"text\"}", "not json"}) {
    EXPECT_FALSE(ParseWindowTexts(json).ok()) << json;
  }
}

// The texts come from the page's catalogue: the built page carries its window group in both
// languages, name for name.
TEST(WindowTexts, TheEmbeddedPageCarriesBothLanguagesNameForName) {
  WindowTexts texts = WindowTextsOf(EmbeddedPageFiles());
  bool builtPage = false;
  for (const auto& file : EmbeddedPageFiles()) builtPage |= file.path.starts_with("assets/");
  if (!builtPage) GTEST_SKIP() << "a build without the page";
  ASSERT_EQ(texts.size(), 2u);
  std::set<std::string> en, ro;
  for (const auto& [name, text] : texts["en"]) en.insert(name);
  for (const auto& [name, text] : texts["ro"]) ro.insert(name);
  EXPECT_EQ(en, ro);
  for (const char* name : {"openScan", "saveScan", "about", "quit", "openFailed", "close",
                           "scanFolder", "scanFolderTitle", "scan"}) {
    EXPECT_TRUE(en.contains(name)) << name;
  }
  EXPECT_EQ(WindowText(texts, "en", "openScan", ""), "Open Scan File…");
  EXPECT_EQ(WindowText(texts, "ro", "about", "Orvane Brimlow"), "Despre Orvane Brimlow");
}

}  // namespace
}  // namespace orvane
