/*
 * Tests exclusion patterns first on their own, then through whole scans. On their own, patterns
 * are parsed and matched against names and paths without touching the disk. The scan tests put
 * parsed rules into the scan's context before the scan starts, then look for the excluded entries
 * in the folder contents, the JSON, and an export read back in. An inotify watch tells whether an
 * excluded folder was opened.
 */
#include "scan/exclusions.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "export_fixtures.h"
#include "scan/scanner.h"
#include "scan/walker.h"
#include "scan_fixtures.h"

namespace orvane {
namespace {

using testing::MakeDir;
using testing::TempDir;
using testing::WriteFile;

struct Case {
  const char* pattern;
  const char* path;  // the entry's full path; the scan starts at /scan
  bool isDir;
  bool excluded;
};

class ExclusionPatternTest : public ::testing::TestWithParam<Case> {};

TEST_P(ExclusionPatternTest, MatchesAsAGitignoreUserExpects) {
  const Case& c = GetParam();
  auto rules = ExclusionRules::Parse({c.pattern});
  ASSERT_TRUE(rules.ok()) << rules.error();
  std::string_view path = c.path;
  // The last name is passed apart from the path: /scan/a/b.tmp gives b.tmp, which is how *.tmp
  // reaches files at any depth.
  const std::string_view name = path.substr(path.rfind('/') + 1);
  // Match answers the index of the matching pattern, or -1 for none, so with a single pattern 0
  // means excluded.
  EXPECT_EQ(rules->Match(name, c.isDir, path, "/scan") == 0, c.excluded)
      << c.pattern << " against " << c.path << (c.isDir ? " (folder)" : " (file)");
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExclusionPatternTest,
    ::testing::Values(
        // A bare name matches that name anywhere, folders and files alike, and nothing else.
        Case{"node_modules", "/scan/node_modules", true, true},
        Case{"node_modules", "/scan/a/b/node_modules", true, true},
        Case{"node_modules", "/scan/node_modules.txt", false, false},
        Case{"node_modules", "/scan/my_node_modules", true, false},
        Case{".git", "/scan/x/.git", true, true}, Case{".git", "/scan/x/.gitignore", false, false},
        Case{"Cache", "/scan/cache", true, false},  // case matters
        // `*`, `?` and sets stay within a name.
        Case{"*.tmp", "/scan/a.tmp", false, true}, Case{"*.tmp", "/scan/.tmp", false, true},
        Case{"*.tmp", "/scan/a.tmp.gz", false, false}, Case{"*.tmp", "/scan/a/b.tmp", false, true},
        Case{"a*b*c", "/scan/aXbYbZc", false, true}, Case{"a*b*c", "/scan/aXcYb", false, false},
        Case{"*", "/scan/anything", false, true}, Case{"?.o", "/scan/x.o", false, true},
        Case{"?.o", "/scan/xy.o", false, false},
        Case{"?.o", "/scan/\xc3\xa9.o", false, true},  // `?` is one character, not one byte
        Case{"[ab]?", "/scan/b1", false, true}, Case{"[ab]?", "/scan/c1", false, false},
        Case{"[!0-9]*", "/scan/7up", false, false}, Case{"[!0-9]*", "/scan/up7", false, true},
        Case{"[]x]", "/scan/]", false, true}, Case{"\\*", "/scan/*", false, true},
        Case{"\\*", "/scan/a", false, false}, Case{"\\!keep", "/scan/!keep", false, true},
        // A trailing "/" takes folders only.
        Case{"build/", "/scan/build", true, true}, Case{"build/", "/scan/build", false, false},
        // A leading "/" matches the whole path; `*` stands for one folder, never for "/".
        Case{"/home/*/.cache", "/home/ana/.cache", true, true},
        Case{"/home/*/.cache", "/home/ana/x/.cache", true, false},
        Case{"/home/*/.cache", "/scan/home/ana/.cache", true, false},
        Case{"/home/**/.cache", "/home/ana/x/.cache", true, true},
        Case{"/home/**/.cache", "/home/.cache", true, true},
        // Any other "/" anchors the pattern at the scanned folder.
        Case{"docs/tmp", "/scan/docs/tmp", true, true},
        Case{"docs/tmp", "/scan/x/docs/tmp", true, false},
        Case{"docs/tmp", "/elsewhere/docs/tmp", true, false},
        Case{"**/tmp", "/scan/x/y/tmp", true, true}, Case{"a/**/b", "/scan/a/b", true, true},
        Case{"a/**/b", "/scan/a/x/y/b", true, true}, Case{"a/**/b", "/scan/a/x/y/c", true, false},
        Case{"a/**", "/scan/a/x", false, true}));

TEST(ExclusionRulesTest, RefusesWhatItCannotParseAndSaysWhy) {
  struct Bad {
    // A std::string and not a char pointer, since one case holds a NUL: built with its length of
    // 3, it keeps the b behind it.
    std::string pattern;
    const char* why;
  };
  for (const Bad& b : std::vector<Bad>{{"", "it is empty"},
                                       {"/", "it is empty"},
                                       {"[ab", "[ without its ]"},
                                       {"x\\", "a \\ at the end escapes nothing"},
                                       {"!node_modules", "a leading ! (taking an entry back)"},
                                       {"[z-a]", "the range in [ ] runs backwards"},
                                       {"a/../b", "\".\" and \"..\""},
                                       {std::string("a\0b", 3), "NUL byte"}}) {
    auto checked = ExclusionRules::Check(b.pattern);
    ASSERT_FALSE(checked.ok()) << b.pattern;
    EXPECT_NE(checked.error().find("cannot use the pattern \""), std::string::npos);
    EXPECT_NE(checked.error().find(b.why), std::string::npos) << checked.error();
    // One bad pattern refuses the whole list, even after a good one, so a caller never gets part
    // of its rules.
    EXPECT_FALSE(ExclusionRules::Parse({"ok", b.pattern}).ok());
  }
}

TEST(ExclusionRulesTest, AnswersTheFirstPatternThatMatches) {
  auto rules = ExclusionRules::Parse({"*.log", "node_modules", "*"});
  ASSERT_TRUE(rules.ok());
  // The path may be empty as none of these patterns holds a slash. The name also matches * at
  // index 2, but the lower index wins.
  EXPECT_EQ(rules->Match("node_modules", true, "", "/s"), 1);
  EXPECT_EQ(rules->Match("a.log", false, "", "/s"), 0);
  EXPECT_EQ(rules->Match("x", false, "", "/s"), 2);
  EXPECT_FALSE(rules->needsPath());
  EXPECT_TRUE(ExclusionRules::Parse({"a/b"})->needsPath());
}

TEST(ExclusionRulesTest, ManyStarsCostNoBacktracking) {
  // A pattern that makes a backtracking matcher try every split of the name.
  const std::string pattern = std::string(40, '*').replace(1, 0, "a") + "*b";
  auto rules = ExclusionRules::Parse({"a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", pattern});
  ASSERT_TRUE(rules.ok());
  // Without a b at the end both patterns must fail, the costly case for a matcher that tries each
  // way to spread 250 letters over the stars. With the b added, the first pattern matches.
  const std::string name(250, 'a');
  EXPECT_EQ(rules->Match(name, false, "", "/s"), -1);
  EXPECT_EQ(rules->Match(name + "b", false, "", "/s"), 0);
}

// An inotify watch on a folder: whether anything opened it.
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    // A watch on a folder reports opens of the folder itself and of entries directly inside it,
    // not of anything deeper.
    inotify_add_watch(fd_, folder.c_str(), IN_OPEN);
  }
  ~OpenWatch() { close(fd_); }
  // Reading takes events off the queue, so a call can change what the next one answers. With
  // nothing queued the read fails at once, because the descriptor does not block, and the answer
  // is false.
  bool Opened() const {
    char buf[4096];
    return read(fd_, buf, sizeof buf) > 0;
  }

 private:
  int fd_;
};

struct Scanned {
  // Must stay declared before ctx, which is built from it: members are initialized in the order of
  // their declaration.
  std::shared_ptr<testing::RecordingObserver> observer =
      std::make_shared<testing::RecordingObserver>();
  ScanContext ctx{observer};
};

TEST(ExclusionScanTest, ExcludedEntriesStayListedUnopenedAndUncounted) {
  TempDir dir;
  MakeDir(dir / "app");
  MakeDir(dir / "app/node_modules");
  MakeDir(dir / "app/node_modules/left-pad");
  WriteFile(dir / "app/node_modules/left-pad/index.js", 50000);
  WriteFile(dir / "app/main.js", 4000);
  WriteFile(dir / "app/core.tmp", 30000);
  MakeDir(dir / "docs");
  WriteFile(dir / "docs/a.txt", 8000);
  // Set after the fixtures are made, since inotify reports only what happens once a watch exists.
  OpenWatch watch(dir / "app/node_modules");

  Scanner scanner(nullptr, std::make_shared<WalkPool>(2));
  Scanned s;
  auto rules = ExclusionRules::Parse({"node_modules", "*.tmp", "docs/"});
  ASSERT_TRUE(rules.ok());
  s.ctx.exclusions = std::make_shared<ExclusionRules>(std::move(*rules));
  ASSERT_TRUE(scanner.ScanDrive(s.ctx, dir.path()).ok());

  EXPECT_FALSE(watch.Opened()) << "the excluded folder was opened";
  auto app = scanner.GetFolderContents(dir / "app");
  ASSERT_TRUE(app.ok());
  ASSERT_EQ(app->entries.size(), 3u);
  // The entries come as core.tmp, main.js, node_modules; the indexes here and in the JSON below
  // rely on that order.
  const FolderEntry& core = app->entries[0];
  const FolderEntry& modules = app->entries[2];
  EXPECT_EQ(core.name, "core.tmp");
  EXPECT_EQ(core.excludedBy, "*.tmp");
  EXPECT_EQ(core.size, 0u);
  EXPECT_EQ(modules.name, "node_modules");
  EXPECT_EQ(modules.excludedBy, "node_modules");
  EXPECT_TRUE(modules.isDir);
  EXPECT_EQ(modules.size, 0u);
  EXPECT_EQ(modules.itemCount, 0);
  EXPECT_EQ(app->entries[1].excludedBy, "");
  // Only main.js and the folder's own blocks count.
  EXPECT_EQ(app->totalSize,
            testing::DiskUsage(dir / "app/main.js") + testing::DiskUsage(dir / "app"));

  auto compact = scanner.GetFolderListingJson(dir / "app");
  ASSERT_TRUE(compact.ok());
  auto listing = nlohmann::json::parse(*compact);
  // flags has a value for each entry, in listing order, while excludedBy holds only the excluded
  // ones, keyed by index as text: 0 and 2, without main.js at 1.
  EXPECT_EQ(listing["flags"][0].get<int>() & kListingExcluded, kListingExcluded);
  EXPECT_EQ(listing["flags"][1].get<int>() & kListingExcluded, 0);
  EXPECT_EQ(listing["excludedBy"], nlohmann::json({{"0", "*.tmp"}, {"2", "node_modules"}}));
  auto full = scanner.GetFolderContentsJson(dir / "app");
  EXPECT_NE(full->find("\"excludedBy\":\"node_modules\""), std::string::npos);

  // The folder-only rule anchored nowhere: docs is a folder, so it is left out, with its file.
  auto root = scanner.GetFolderContents(dir.path());
  // docs comes second, after app. The root's total is app's total plus the root's own blocks, so
  // docs adds neither its file nor blocks of its own.
  EXPECT_EQ(root->entries[1].excludedBy, "docs/");
  EXPECT_EQ(root->totalSize, app->totalSize + testing::DiskUsage(dir.path()));

  // A folder read again keeps the rules of its scan.
  ASSERT_TRUE(scanner.RescanFolder(s.ctx, dir / "app").ok());
  EXPECT_FALSE(watch.Opened());
  EXPECT_EQ(scanner.GetFolderContents(dir / "app")->entries[2].excludedBy, "node_modules");

  // A scan without rules opens and counts everything.
  Scanned plain;
  ASSERT_TRUE(scanner.ScanDrive(plain.ctx, dir.path()).ok());
  // The same watch now sees an open, which shows that its silence above came from the rules and
  // not from a watch that failed.
  EXPECT_TRUE(watch.Opened());
  EXPECT_EQ(scanner.GetFolderContents(dir / "app")->entries[2].excludedBy, "");
}

TEST(ExclusionScanTest, ExportWritesExcludedEntriesAsNcduDoesAndTheImportReadsThem) {
  TempDir dir;
  MakeDir(dir / "node_modules");
  WriteFile(dir / "node_modules/x", 9000);
  WriteFile(dir / "keep", 100);
  Scanner scanner(nullptr, std::make_shared<WalkPool>(2));
  Scanned s;
  s.ctx.exclusions = std::make_shared<ExclusionRules>(*ExclusionRules::Parse({"node_modules"}));
  ASSERT_TRUE(scanner.ScanDrive(s.ctx, dir.path()).ok());
  auto tree = scanner.CachedTree(dir.path());
  const std::string text =
      testing::ExportToString(*tree, ExportInfo{dir.path(), "orvane-scan", "9.9", 0});
  // A folder is an array that starts with its own object, so the bracket closing right after that
  // object shows that x was not written.
  EXPECT_NE(text.find(R"([{"name":"node_modules","excluded":"pattern"}])"), std::string::npos)
      << text;

  auto imported = testing::ImportString(text);
  ASSERT_TRUE(imported.ok()) << imported.error();
  const Tree& back = *imported->tree;
  const NodeId modules = back.find(dir / "node_modules");
  ASSERT_NE(modules, kNoNode);
  EXPECT_TRUE(back.isDir(back.node(modules)));
  // The export wrote the word pattern and not the rule that matched, so that word is what the
  // import gives back.
  EXPECT_EQ(back.excluded().patternOf(modules), "pattern");
  EXPECT_EQ(back.excluded().patternOf(back.find(dir / "keep")), "");
}

}  // namespace
}  // namespace orvane
