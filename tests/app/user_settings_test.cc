// The user's kept settings: where they live, how they are written, and what a damaged file
// costs (nothing but the damaged file, set aside); the App's settings and folder methods.
#include "app/user_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "app/app.h"
#include "scan/walker.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// Reads the raw bytes, whitespace and NULs included. A file that cannot be opened gives an empty
// string, the same as an empty file.
std::string readAll(const std::string& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(UserSettingsTest, ConfigFolderFollowsEachPlatformsRule) {
  // A null xdg or home stands for an unset variable, which the table keeps apart from one set to
  // the empty string.
  struct Case {
    bool macos;
    const char* xdg;
    const char* home;
    const char* folder;
  };
  // An absolute xdg wins, even without a home; an unset, empty or relative one falls back to
  // .config under home. With macos set, xdg is ignored. When there is nothing to build on, the
  // answer is the empty string.
  for (const Case& c : std::vector<Case>{
           {false, "/x/conf", "/home/ana", "/x/conf/orvane-brimlow"},
           {false, nullptr, "/home/ana", "/home/ana/.config/orvane-brimlow"},
           {false, "", "/home/ana", "/home/ana/.config/orvane-brimlow"},
           {false, "relative/conf", "/home/ana", "/home/ana/.config/orvane-brimlow"},
           {false, nullptr, nullptr, ""},
           {false, nullptr, "", ""},
           {false, "/x/conf", nullptr, "/x/conf/orvane-brimlow"},
           {true, "/x/conf", "/Users/ana", "/Users/ana/Library/Application Support/orvane-brimlow"},
           {true, nullptr, nullptr, ""},
       }) {
    // The nulls are replaced before printing because streaming a null char pointer is undefined.
    EXPECT_EQ(ConfigFolderFor(c.macos, c.xdg, c.home), c.folder)
        << c.macos << " " << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
  }
}

TEST(UserSettingsTest, SavedSettingsReadBackFromAPrivateFileInAFolderMadeForThem) {
  TempDir dir;
  // Neither conf nor orvane-brimlow exists yet, so Save has to make both levels.
  const std::string file = dir / "conf/orvane-brimlow/settings.json";
  SettingsStore store(file);
  std::string note;
  EXPECT_TRUE(store.Load(&note).exclusions.empty()) << "no file yet: the defaults";
  EXPECT_EQ(note, "");

  UserSettings s;
  // The last pattern ends in a byte that is not valid UTF-8, which JSON text cannot carry as it
  // is; the comparison after Load checks that it still comes back byte for byte.
  s.exclusions = {"node_modules", "/home/*/.cache", "caf\xc3\xa9", "odd\xff"};
  RememberFolder(s, "/srv/a");
  RememberFolder(s, "/srv/b");
  RememberFolder(s, "/srv/a");  // chosen again: first, and once
  ASSERT_TRUE(store.Save(s).ok());
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // st_mode also holds the file type, so the mask leaves just the permission bits.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((dir / "conf/orvane-brimlow").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_FALSE(fs::exists(file + ".new")) << "the temporary file is renamed into place";

  UserSettings back = store.Load(&note);
  EXPECT_EQ(back.exclusions, s.exclusions);
  EXPECT_EQ(back.recentFolders, (std::vector<std::string>{"/srv/a", "/srv/b"}));

  // Writing again over a file someone made readable keeps it private.
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  // Opening an existing file for writing leaves its mode alone, so a save that wrote in place
  // would keep 0644 here.
  ASSERT_TRUE(store.Save(s).ok());
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(UserSettingsTest, RecentFoldersKeepTheLatestTen) {
  UserSettings s;
  // Fourteen folders go in, /f0 to /f13, newest first. Ten stay, /f13 down to /f4, and the four
  // oldest drop off the end.
  for (int i = 0; i < 14; ++i) RememberFolder(s, "/f" + std::to_string(i));
  ASSERT_EQ(s.recentFolders.size(), kMaxRecentFolders);
  EXPECT_EQ(s.recentFolders.front(), "/f13");
  EXPECT_EQ(s.recentFolders.back(), "/f4");
}

TEST(UserSettingsTest, ADamagedFileIsSetAsideAndTheDefaultsUsed) {
  // In turn: JSON cut short, valid JSON that is not an object, a string where a list belongs, a
  // list holding a number, and binary bytes. The last needs its explicit length of 9, since a
  // string built from the bare literal would stop at the leading NUL and be empty.
  for (const std::string& damaged :
       {std::string("{\"exclusions\": [\"a\""), std::string("[1,2]"),
        std::string("{\"exclusions\": \"node_modules\"}"), std::string("{\"recentFolders\": [3]}"),
        std::string("\x00\x01garbage", 9)}) {
    TempDir dir;
    const std::string file = dir / "settings.json";
    std::ofstream(file, std::ios::binary) << damaged;
    SettingsStore store(file);
    std::string note;
    UserSettings s = store.Load(&note);
    EXPECT_TRUE(s.exclusions.empty());
    EXPECT_TRUE(s.recentFolders.empty());
    // The text stops at the opening parenthesis because the reason that follows depends on the
    // kind of damage.
    EXPECT_NE(note.find("the settings file " + file + " is damaged ("), std::string::npos) << note;
    EXPECT_NE(note.find("set aside as " + file + ".damaged, and the defaults are used"),
              std::string::npos)
        << note;
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(readAll(file + ".damaged"), damaged) << "what was there is kept, unchanged";
    // The next save writes a good file beside the one set aside.
    UserSettings next;
    next.exclusions = {"x"};
    ASSERT_TRUE(store.Save(next).ok());
    EXPECT_EQ(store.Load(&note).exclusions, next.exclusions);
  }
}

TEST(UserSettingsTest, UnknownKeysOfANewerVersionAreIgnored) {
  auto s = ParseSettings(R"({"exclusions":["a"],"theme":"dark","recentFolders":["/x"]})");
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(s->exclusions, std::vector<std::string>{"a"});
  EXPECT_EQ(s->recentFolders, std::vector<std::string>{"/x"});
}

// An App whose settings live in a temporary folder. The member order matters: file is built from
// dir, and app is destroyed before the folder it writes to.
struct AppWithStore {
  TempDir dir;
  std::string file = dir / "conf/settings.json";
  std::shared_ptr<App> app =
      std::make_shared<App>(std::make_shared<Scanner>(nullptr, std::make_shared<WalkPool>(2)));
  AppWithStore() { app->SetSettingsStore(std::make_shared<SettingsStore>(file)); }
  nlohmann::json settings() { return nlohmann::json::parse(app->GetSettings().text); }
};

TEST(AppSettingsTest, AnUnparsablePatternIsRefusedAndChangesNothing) {
  AppWithStore a;
  ASSERT_TRUE(a.app->SetExclusions(nlohmann::json{"node_modules", "*.tmp"}).ok());
  // The file's text is kept so that the refusal can be checked both in the App's answer and on
  // disk.
  const std::string kept = readAll(a.file);
  // The first pattern is good and only the second is broken: the list is taken whole or not at
  // all, so node_modules alone must not replace the old list.
  auto refused = a.app->SetExclusions(nlohmann::json{"node_modules", "[oops"});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "cannot use the pattern \"[oops\": [ without its ]");
  EXPECT_EQ(a.settings()["exclusions"], (nlohmann::json{"node_modules", "*.tmp"}));
  EXPECT_EQ(readAll(a.file), kept);
  EXPECT_FALSE(a.app->SetExclusions(nlohmann::json{"a", 3}).ok());
  // Parentheses make a plain JSON string, not a list of one, so this checks that a value that is
  // not a list is refused.
  EXPECT_FALSE(a.app->SetExclusions(nlohmann::json("a")).ok());

  // A new App on the same file starts with what was kept.
  auto again = std::make_shared<App>(std::make_shared<Scanner>());
  // The two Apps share nothing but the file path, so the patterns read below must have come from
  // disk.
  again->SetSettingsStore(std::make_shared<SettingsStore>(a.file));
  EXPECT_EQ(nlohmann::json::parse(again->GetSettings().text)["exclusions"],
            (nlohmann::json{"node_modules", "*.tmp"}));
}

TEST(AppSettingsTest, AChosenFolderIsKeptAndAPathThatIsNotOneChangesNothing) {
  AppWithStore a;
  fs::create_directories(a.dir / "work/src");
  std::ofstream(a.dir / "work/file.txt") << "x";
  // The "./" and the trailing slash are dropped, so one folder is not remembered under several
  // spellings.
  auto chosen = a.app->ChooseFolder(a.dir / "work/./src/");
  ASSERT_TRUE(chosen.ok()) << chosen.error();
  EXPECT_EQ(*chosen, a.dir / "work/src");
  for (const std::string& bad :
       {a.dir / "work/file.txt", a.dir / "missing", std::string("rel"), std::string("")}) {
    auto refused = a.app->ChooseFolder(bad);
    EXPECT_FALSE(refused.ok()) << bad;
  }
  EXPECT_EQ(a.app->ChooseFolder(a.dir / "work/file.txt").error(),
            "cannot scan " + (a.dir / "work/file.txt") + ": not a folder");
  // The refused calls above added nothing. Braces around one string make a JSON array of one
  // element.
  EXPECT_EQ(a.settings()["recentFolders"], (nlohmann::json{a.dir / "work/src"}));
  ASSERT_TRUE(a.app->ForgetFolder(a.dir / "work/src").ok());
  // Forgetting the last folder leaves an empty array, not null.
  EXPECT_EQ(a.settings()["recentFolders"], nlohmann::json::array());
}

TEST(AppSettingsTest, SubfoldersCompleteATypedName) {
  AppWithStore a;
  for (const char* d : {"t/alpha", "t/alps", "t/beta", "t/.hidden"})
    fs::create_directories(a.dir / d);
  std::ofstream(a.dir / "t/almanac.txt") << "x";
  // Both almanac.txt, a file, and allink, a link to a folder, start with "al", so the listings
  // below show that neither counts as a subfolder.
  fs::create_symlink(a.dir / "t/alpha", a.dir / "t/allink");
  // An empty prefix matches all four folders, the hidden one included; they come back as full
  // paths in name order.
  auto all = a.app->ListSubfolders(a.dir / "t", "");
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(
      nlohmann::json::parse(all->text),
      (nlohmann::json{a.dir / "t/.hidden", a.dir / "t/alpha", a.dir / "t/alps", a.dir / "t/beta"}));
  // The trailing slash on the parent must not turn into a double slash in the results.
  EXPECT_EQ(nlohmann::json::parse(a.app->ListSubfolders(a.dir / "t/", "al")->text),
            (nlohmann::json{a.dir / "t/alpha", a.dir / "t/alps"}));
  EXPECT_FALSE(a.app->ListSubfolders("t", "").ok()) << "relative paths are refused";
  // The typed part is a single name, so one holding a slash is refused.
  EXPECT_FALSE(a.app->ListSubfolders(a.dir / "t", "a/b").ok());
  EXPECT_FALSE(a.app->ListSubfolders(a.dir / "t/almanac.txt", "").ok());
}

}  // namespace
}  // namespace orvane
