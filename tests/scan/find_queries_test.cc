#include "scan/find_queries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "base/json_text.h"
#include "scan/scanner.h"
#include "scan/walker.h"
#include "scan_fixtures.h"
#include "support/growing_scan.h"
#include "support/tree_literal.h"

namespace orvane {
namespace {

using testing::DiskUsage;
using testing::TempDir;

// One folder, as an export lists it (sizes as ext4 holds them, in 4096-byte blocks):
//   big.iso, caf\xe9.log (not UTF-8)
//   Photos/      Holiday.JPG, b.png
//   src/deep/    x.cc, Main.CC
//   many/        n0.txt .. n39.txt (small)
//   notes/       ΟΔΟΣ.md
//   empty/
std::string ncduFile(const std::string& name, uint64_t bytes) {
  const uint64_t blocks = (bytes + 4095) / 4096 * 4096;
  return ",{\"name\":\"" + name + "\",\"asize\":" + std::to_string(bytes) +
         ",\"dsize\":" + std::to_string(blocks) + "}";
}

std::string findTree() {
  std::string many = R"(,[{"name":"many"})";
  for (int i = 0; i < 40; ++i) many += ncduFile("n" + std::to_string(i) + ".txt", 100);
  return R"([{"name":"/home/ana/scan"})" + ncduFile("big.iso", 400000) +
         ncduFile("caf\xe9.log", 3000) + R"(,[{"name":"Photos"})" +
         ncduFile("Holiday.JPG", 200000) + ncduFile("b.png", 100000) + "]" +
         R"(,[{"name":"src"},[{"name":"deep"})" + ncduFile("x.cc", 120000) +
         ncduFile("Main.CC", 50000) + "]]" + many + "]" + R"(,[{"name":"notes"})" +
         ncduFile("\xce\x9f\xce\x94\xce\x9f\xce\xa3.md", 100) + "]" + R"(,[{"name":"empty"}])" +
         "]";
}

class FindQueriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scanner = std::make_unique<Scanner>(nullptr, std::make_shared<WalkPool>(2));
    tree = testing::PlaceNcduFolder(*scanner, findTree());
  }

  /// What the tree holds for the file at `rel`: the export's "dsize".
  uint64_t DiskUsage(const std::string& path) {
    const NodeId id = tree->find(path);
    EXPECT_NE(id, kNoNode) << path;
    return id == kNoNode ? 0 : tree->node(id).sizes().disk;
  }

  NodeId Folder(const std::string& rel) {
    auto found = scanner->FindFolder(rel.empty() ? dir.path() : dir / rel);
    EXPECT_TRUE(found.ok()) << rel;
    return found.ok() ? found->second : kNoNode;
  }

  std::string Rel(NodeId id) { return tree->pathOf(id).substr(dir.path().size() + 1); }

  std::vector<std::string> Rels(const std::vector<SizedNode>& nodes) {
    std::vector<std::string> out;
    for (const SizedNode& n : nodes) out.push_back(Rel(n.node));
    return out;
  }

  // Every row of a search, in the order sent, and the batches' last total.
  struct Search {
    int64_t total = 0;
    std::vector<std::string> rows;
    size_t batches = 0;
    std::vector<size_t> sizes;  // rows per batch
  };
  Search Find(const std::string& pattern, SearchLimits limits = {}, const std::string& in = "") {
    Search s;
    s.total = SearchNames(
        *tree, Folder(in), NamePattern(pattern), limits, nullptr,
        [&](std::string json, uint64_t total) {
          ++s.batches;
          EXPECT_GE(total, s.rows.size());
          const auto rows = ParseJson(json);
          s.sizes.push_back(rows.size());
          for (const auto& row : rows)
            s.rows.push_back(row["path"].get<std::string>().substr(dir.path().size() + 1));
        });
    return s;
  }

  const testing::TreeRoot dir{"/home/ana/scan"};
  std::unique_ptr<Scanner> scanner;
  std::shared_ptr<Tree> tree;
};

TEST_F(FindQueriesTest, LargestFilesAndLeafFolders) {
  const uint64_t iso = DiskUsage(dir / "big.iso"), cafe = DiskUsage(dir / "caf\xe9.log"),
                 jpg = DiskUsage(dir / "Photos/Holiday.JPG"), png = DiskUsage(dir / "Photos/b.png"),
                 cc = DiskUsage(dir / "src/deep/x.cc"), main = DiskUsage(dir / "src/deep/Main.CC");
  uint64_t txt = 0;
  for (int i = 0; i < 40; ++i) txt += DiskUsage(dir / ("many/n" + std::to_string(i) + ".txt"));

  struct Case {
    std::string in;
    int limit;
    int kind;
    std::vector<std::string> files;
    std::vector<std::string> folders;
  };
  const Case cases[] = {
      {"",
       3,
       -1,
       {"big.iso", "Photos/Holiday.JPG", "src/deep/x.cc"},
       // The top folder holds files itself, so it is a leaf folder of its own.
       {".", "Photos", "src/deep"}},
      {"", 100, int(FileKind::kImage), {"Photos/Holiday.JPG", "Photos/b.png"}, {}},
      {"src", 100, -1, {"src/deep/x.cc", "src/deep/Main.CC"}, {"src/deep"}},
      {"empty", 100, -1, {}, {}},
      // Out-of-range limits are brought into range.
      {"Photos", 0, -1, {"Photos/Holiday.JPG"}, {"Photos"}},
  };
  for (const Case& c : cases) {
    Largest got = FindLargest(*tree, Folder(c.in), c.limit, c.kind, nullptr);
    EXPECT_FALSE(got.stopped);
    EXPECT_EQ(Rels(got.files), c.files) << "in '" << c.in << "' kind " << c.kind;
    if (c.kind >= 0) continue;  // leaf folders do not depend on the kind
    std::vector<std::string> folders;
    for (const SizedNode& n : got.folders)
      folders.push_back(n.node == tree->root() ? "." : Rel(n.node));
    folders.resize(std::min(folders.size(), c.folders.size()));
    EXPECT_EQ(folders, c.folders) << "in '" << c.in << "'";
  }

  Largest all = FindLargest(*tree, tree->root(), 100, -1, nullptr);
  ASSERT_EQ(all.folders.size(), 5u);
  EXPECT_EQ(all.folders[0].size, iso + cafe);
  EXPECT_EQ(all.folders[0].files, 2u);
  EXPECT_EQ(all.folders[1].size, jpg + png);
  EXPECT_EQ(all.folders[2].size, cc + main);
  EXPECT_EQ(Rel(all.folders[3].node), "many");
  EXPECT_EQ(all.folders[3].size, txt);
  EXPECT_EQ(all.folders[3].files, 40u);
  EXPECT_EQ(Rel(all.folders[4].node), "notes");
  EXPECT_EQ(all.files.size(), 47u);
  EXPECT_TRUE(
      std::is_sorted(all.files.begin(), all.files.end(),
                     [](const SizedNode& a, const SizedNode& b) { return a.size > b.size; }));
}

TEST_F(FindQueriesTest, LargestAsJsonCarriesTheShareOfTheVolume) {
  auto json = ParseJson(LargestJson(*tree, Folder("Photos"), dir / "Photos", 1, -1, nullptr));
  const uint64_t volume = tree->node(tree->root()).liveSize.load();
  EXPECT_EQ(json["path"], dir / "Photos");
  EXPECT_EQ(json["volumeSize"], volume);
  ASSERT_EQ(json["files"].size(), 1u);
  const auto& f = json["files"][0];
  EXPECT_EQ(f["name"], "Holiday.JPG");
  EXPECT_EQ(f["path"], dir / "Photos/Holiday.JPG");
  EXPECT_EQ(f["isDir"], false);
  EXPECT_EQ(f["size"], DiskUsage(dir / "Photos/Holiday.JPG"));
  EXPECT_DOUBLE_EQ(f["pctParent"].get<double>(),
                   double(DiskUsage(dir / "Photos/Holiday.JPG")) / double(volume) * 100);
  ASSERT_EQ(json["folders"].size(), 1u);
  EXPECT_EQ(json["folders"][0]["path"], dir / "Photos");
  EXPECT_EQ(json["folders"][0]["itemCount"], 2);
}

TEST_F(FindQueriesTest, SearchMatchesNamesByTheTable) {
  std::vector<std::string> nTo9;
  for (int i = 0; i < 10; ++i) nTo9.push_back("many/n" + std::to_string(i) + ".txt");
  struct Case {
    std::string pattern;
    std::vector<std::string> found;  // sorted
  };
  const Case cases[] = {
      // A substring anywhere in the name, case ignored.
      {"holiday", {"Photos/Holiday.JPG"}},
      {"PHOTOS", {"Photos"}},
      {"DeE", {"src/deep"}},
      // Wildcards match whole names.
      {"*.cc", {"src/deep/Main.CC", "src/deep/x.cc"}},
      {"n?.txt", nTo9},
      {"*.c", {}},
      {"m*n.cc", {"src/deep/Main.CC"}},
      // Case folding beyond ASCII: final sigma finds capital sigma.
      {"\xce\xbf\xce\xb4\xce\xbf\xcf\x82", {"notes/\xce\x9f\xce\x94\xce\x9f\xce\xa3.md"}},
      {"?\xce\xb4??.MD", {"notes/\xce\x9f\xce\x94\xce\x9f\xce\xa3.md"}},
      // A name that is not UTF-8 matches on its bytes, and `?` takes the stray byte.
      {"\xe9", {"caf\xe9.log"}},
      {"caf?.log", {"caf\xe9.log"}},
      {"zzz", {}},
  };
  for (const Case& c : cases) {
    Search s = Find(c.pattern);
    std::sort(s.rows.begin(), s.rows.end());
    EXPECT_EQ(s.rows, c.found) << c.pattern;
    EXPECT_EQ(s.total, int64_t(c.found.size())) << c.pattern;
  }
  // Inside a folder: only what is below it.
  Search inMany = Find("n1", {}, "many");
  EXPECT_EQ(inMany.total, 11);
}

TEST_F(FindQueriesTest, SearchCapsRowsButCountsEveryMatchAndSendsBatches) {
  Search capped = Find("*.txt", {.rowCap = 5});
  EXPECT_EQ(capped.total, 40);
  EXPECT_EQ(capped.rows.size(), 5u);

  // Everything (the folder itself excluded) in small batches: nearer entries first.
  Search all =
      Find("*", {.batchRows = 1, .firstBatchRows = 1, .firstBatchMillis = 0, .batchMillis = 0});
  EXPECT_EQ(all.total, 53);  // 6 folders, 47 files
  EXPECT_EQ(all.rows.size(), 53u);
  EXPECT_GT(all.batches, 1u);
  std::set<std::string> unique(all.rows.begin(), all.rows.end());
  EXPECT_EQ(unique.size(), 53u);
  auto depth = [](const std::string& p) { return std::count(p.begin(), p.end(), '/'); };
  EXPECT_TRUE(std::is_sorted(all.rows.begin(), all.rows.end(),
                             [&](const auto& a, const auto& b) { return depth(a) < depth(b); }));
}

// A folder of many matches is not sent whole once walked: the first rows go out as soon as
// there are enough of them, so a large folder never holds back what is already found.
TEST_F(FindQueriesTest, BatchesKeepTheirSizeWithinOneFolder) {
  const SearchLimits limits{
      .batchRows = 10, .firstBatchRows = 3, .firstBatchMillis = 60000, .batchMillis = 60000};
  Search s = Find("n*.txt", limits, "many");
  EXPECT_EQ(s.total, 40);
  EXPECT_EQ(s.rows.size(), 40u);
  EXPECT_EQ(s.sizes, (std::vector<size_t>{3, 10, 10, 10, 7}));

  Search capped = Find("n*.txt",
                       {.rowCap = 12,
                        .batchRows = 10,
                        .firstBatchRows = 3,
                        .firstBatchMillis = 60000,
                        .batchMillis = 60000},
                       "many");
  EXPECT_EQ(capped.total, 40);
  EXPECT_EQ(capped.sizes, (std::vector<size_t>{3, 9}));
}

TEST_F(FindQueriesTest, AStoppedQueryAnswersNothing) {
  auto stop = [] { return true; };
  int batches = 0;
  EXPECT_EQ(SearchNames(*tree, tree->root(), NamePattern("*"), {}, stop,
                        [&](std::string, uint64_t) { ++batches; }),
            -1);
  EXPECT_EQ(batches, 0);
  EXPECT_TRUE(FindLargest(*tree, tree->root(), 100, -1, stop).stopped);
  EXPECT_TRUE(FindSpaceByKind(*tree, tree->root(), 20, stop).stopped);
  EXPECT_EQ(LargestJson(*tree, tree->root(), dir.path(), 100, -1, stop), "");
  EXPECT_EQ(SpaceByKindJson(*tree, tree->root(), dir.path(), stop), "");
}

// A heavy pattern is looked at often: the stop is checked by the work done, within a folder
// too, so a newer query ends an older one at once however long its names and pattern are.
TEST_F(FindQueriesTest, AHeavySearchStopsWithinTheFirstFolder) {
  int looks = 0;
  auto stopAfterTheFirstLook = [&] { return looks++ > 0; };
  const std::string heavy = "*" + std::string(20000, 'a') + "b";
  EXPECT_EQ(SearchNames(*tree, tree->root(), NamePattern(heavy), {}, stopAfterTheFirstLook,
                        [](std::string, uint64_t) {}),
            -1);
  looks = 0;
  EXPECT_EQ(SearchNames(*tree, tree->root(), NamePattern(heavy.substr(1)), {},
                        stopAfterTheFirstLook, [](std::string, uint64_t) {}),
            -1);
}

struct MatchCase {
  std::string pattern;
  std::string name;
  bool matches;
};

// Whole-name wildcards (`*` any run, `?` one character), a substring without them; case and
// accents are ignored on valid UTF-8, bytes compared as they are otherwise.
TEST(NamePatternTest, MatchesByTheTable) {
  const std::string a16k(16383, 'a');
  const MatchCase cases[] = {
      {"abc", "xxabcxx", true},
      {"abc", "xxabxcx", false},
      {"", "anything", true},
      {"*", "", true},
      {"*", "x", true},
      {"?", "", false},
      {"?", "\xc8\x99", true},  // one character of two bytes
      {"??", "\xc8\x99", false},
      {"a*", "abc", true},
      {"*c", "abc", true},
      {"*b*", "abc", true},
      {"a*c", "ac", true},
      {"a*c", "acb", false},
      {"a**c", "abbbc", true},
      {"*a?c*", "xxabcxx", true},
      {"*a?c", "abcabd", false},
      {"*ab*ab*", "abab", true},
      {"*ab*ab*", "aba", false},
      {"*aab", "aaab", true},
      {"a?a*a", "aaa", false},
      {"a?a*a", "abaXa", true},
      {"*?.txt", ".txt", false},
      {"*?.txt", "n.txt", true},
      {"*.TXT", "a.txt", true},
      // Accents and case: the decomposed letter without its marks.
      {"vacanta", "Vacan\xc8\x9b\xc4\x83 2023", true},  // ț ă
      {"VACANTA", "vacan\xc5\xa3\xc4\x83", true},       // ţ with a cedilla
      {"sala",
       "\xc8\x98"
       "al\xc4\x83",
       true},  // Șală
      {"inghetata",
       "\xc3\x8e"
       "nghe\xc8\x9b"
       "at\xc4\x83",
       true},                       // Înghețată
      {"mar", "m\xc3\xa2r", true},  // mâr
      {"\xc8\x99"
       "coal\xc4\x83",
       "scoala.txt", true},            // a query with accents
      {"cafe", "Cafe\xcc\x81", true},  // a name stored decomposed
      {"cafe", "CAF\xc3\x89", true},   // É
      {"?afe",
       "\xc3\x87"
       "afe",
       true},  // Ç is one character
      {"\xce\xb1\xce\xb8\xce\xb7\xce\xbd\xce\xb1", "\xce\x91\xce\xb8\xce\xae\xce\xbd\xce\xb1",
       true},                                          // αθηνα / Αθήνα
      {"\xd0\xb5\xd0\xb6", "\xd0\x81\xd0\x96", true},  // еж / ЁЖ
      // Not UTF-8: bytes as they are, `?` takes one byte.
      {"caf\xe9", "CAF\xe9", true},
      {"caf\xc3\xa9", "caf\xe9", false},
      {"caf\xe9", "caf\xe9", true},
      {"caf?", "caf\xe9", true},
      // Patterns and names of many thousand characters (a search from an imported file).
      {"*" + std::string(16000, 'a') + "b", a16k, false},
      {std::string(16000, 'a') + "b", a16k, false},
      {"*" + std::string(8000, 'a') + "*" + std::string(8000, 'a'), a16k, true},
      {std::string(8000, '?') + "*", a16k, true},
      {"*" + std::string(8000, '?') + "b", a16k, false},
      {"*" + std::string(16000, 'a'), a16k, true},
  };
  std::string scratch;
  for (const MatchCase& c : cases) {
    EXPECT_EQ(NamePattern(c.pattern).Matches(c.name, scratch), c.matches)
        << c.pattern.substr(0, 40) << " / " << c.name.substr(0, 40);
  }
}

TEST_F(FindQueriesTest, SpaceByKindAndExtension) {
  const uint64_t iso = DiskUsage(dir / "big.iso"), cafe = DiskUsage(dir / "caf\xe9.log"),
                 jpg = DiskUsage(dir / "Photos/Holiday.JPG"), png = DiskUsage(dir / "Photos/b.png"),
                 cc = DiskUsage(dir / "src/deep/x.cc"), main = DiskUsage(dir / "src/deep/Main.CC"),
                 md = DiskUsage(dir / "notes/\xce\x9f\xce\x94\xce\x9f\xce\xa3.md");
  uint64_t txt = 0;
  for (int i = 0; i < 40; ++i) txt += DiskUsage(dir / ("many/n" + std::to_string(i) + ".txt"));

  SpaceByKind got = FindSpaceByKind(*tree, tree->root(), 20, nullptr);
  struct Row {
    FileKind kind;
    uint64_t size, count;
  };
  const Row rows[] = {
      {FileKind::kImage, jpg + png, 2},
      {FileKind::kVideo, 0, 0},
      {FileKind::kAudio, 0, 0},
      {FileKind::kArchive, iso, 1},
      {FileKind::kDocument, txt + md, 41},
      {FileKind::kCode, cc + main, 2},
      {FileKind::kApplication, 0, 0},
      {FileKind::kSystem, cafe, 1},
      {FileKind::kOther, 0, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(got.kinds[int(r.kind)].size, r.size) << FileKindName(r.kind);
    EXPECT_EQ(got.kinds[int(r.kind)].count, r.count) << FileKindName(r.kind);
  }
  EXPECT_EQ(got.files, 47u);
  EXPECT_EQ(got.size, iso + cafe + jpg + png + cc + main + md + txt);

  // Extensions lower-cased, so "CC" and "cc" are one; largest first, cut to the top N.
  std::vector<std::pair<std::string, uint64_t>> exts;
  for (const ExtensionTotal& e : got.extensions) exts.push_back({e.extension, e.count});
  ASSERT_EQ(exts.size(), 7u);
  EXPECT_EQ(exts[0], (std::pair<std::string, uint64_t>{"iso", 1}));
  EXPECT_EQ(exts[1], (std::pair<std::string, uint64_t>{"jpg", 1}));
  std::set<std::string> names;
  for (auto& [e, n] : exts) names.insert(e);
  EXPECT_EQ(names, (std::set<std::string>{"iso", "jpg", "png", "cc", "txt", "md", "log"}));
  EXPECT_EQ(FindSpaceByKind(*tree, tree->root(), 2, nullptr).extensions.size(), 2u);

  auto json = ParseJson(SpaceByKindJson(*tree, Folder("src"), dir / "src", nullptr));
  EXPECT_EQ(json["size"], cc + main);
  EXPECT_EQ(json["kinds"].size(), 9u);
  EXPECT_EQ(json["kinds"][int(FileKind::kCode)]["kind"], "code");
  EXPECT_EQ(json["kinds"][int(FileKind::kCode)]["count"], 2);
  ASSERT_EQ(json["extensions"].size(), 1u);
  EXPECT_EQ(json["extensions"][0]["extension"], "cc");
}

// The queries read a tree that other threads are filling (the race test under
// ThreadSanitizer); every answer along the way must hold together.
TEST(FindQueriesGrowingTest, AnswersWhileTheTreeGrows) {
  TempDir dir;
  testing::MakeManyFolders(dir.path(), [](int f) { return 10 + f * 5000; });
  auto bySize = [](const SizedNode& a, const SizedNode& b) { return a.size > b.size; };
  auto grown = testing::ScanWhileLooking(dir.path(), [&](const Tree& tree, NodeId id) {
    Largest largest = FindLargest(tree, id, 50, -1, nullptr);
    EXPECT_TRUE(std::is_sorted(largest.files.begin(), largest.files.end(), bySize));
    EXPECT_TRUE(std::is_sorted(largest.folders.begin(), largest.folders.end(), bySize));
    SpaceByKind kinds = FindSpaceByKind(tree, id, 20, nullptr);
    EXPECT_EQ(kinds.files, kinds.kinds[int(FileKind::kAudio)].count);
    size_t rows = 0;
    const int64_t total =
        SearchNames(tree, id, NamePattern("f?.MP3"), {}, nullptr,
                    [&](const std::string& json, uint64_t) { rows += ParseJson(json).size(); });
    EXPECT_EQ(size_t(total), rows);
  });
  auto found = grown.scanner->FindFolder(dir.path());
  ASSERT_TRUE(found.ok());
  EXPECT_GT(grown.looks, 0);
  EXPECT_EQ(FindSpaceByKind(*found->first, found->second, 20, nullptr).files, 2000u);
  Largest final = FindLargest(*found->first, found->second, 100, -1, nullptr);
  EXPECT_EQ(final.folders.size(), 100u);
  EXPECT_EQ(final.files.front().size, DiskUsage(dir / "d0/e0/f9.mp3"));
}

}  // namespace
}  // namespace orvane
