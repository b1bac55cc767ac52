#include "scan/treemap_query.h"

#include <gtest/gtest.h>

#include <map>

#include "base/json_text.h"
#include "scan/protection.h"
#include "scan/scanner.h"
#include "scan/walker.h"
#include "scan_fixtures.h"
#include "support/growing_scan.h"

namespace orvane {
namespace {

using testing::DiskUsage;
using testing::MakeDir;
using testing::TempDir;
using testing::WriteFile;

// One scanned folder:
//   big.iso          large
//   photos/          a.jpg (large), b.png (medium)
//   src/deep/x.cc    medium, two levels down
//   many/            40 small text files
//   Desktop/         protected
//   empty/
class TreemapQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* d : {"photos", "src", "src/deep", "many", "Desktop", "empty"})
      MakeDir(dir / d);
    WriteFile(dir / "big.iso", 400000);
    WriteFile(dir / "photos/a.jpg", 200000);
    WriteFile(dir / "photos/b.png", 100000);
    WriteFile(dir / "src/deep/x.cc", 100000);
    for (int i = 0; i < 40; ++i) WriteFile(dir / ("many/n" + std::to_string(i) + ".txt"), 100);
    WriteFile(dir / "Desktop/secret.pdf", 4096);
    auto policy =
        std::make_shared<HomeFolderPolicy>(dir.path(), [](std::string_view) { return false; });
    scanner = std::make_unique<Scanner>(policy, std::make_shared<WalkPool>(2));
    auto observer = std::make_shared<testing::RecordingObserver>();
    ASSERT_TRUE(scanner->ScanDrive(ScanContext{observer}, dir.path()).ok());
  }

  Treemap Query(const std::string& path, TreemapLimits limits) {
    auto found = scanner->FindFolder(path);
    EXPECT_TRUE(found.ok());
    tree = found->first;
    return BuildTreemap(*tree, found->second, limits);
  }

  // Tile paths relative to the folder asked for, so a test names tiles as a user sees them.
  static std::map<std::string, TreemapTile> ByPath(const Treemap& map) {
    std::map<std::string, TreemapTile> out;
    std::vector<std::string> paths;
    for (const TreemapTile& t : map.tiles) {
      paths.push_back(t.parent < 0 ? ""
                                   : (paths[t.parent].empty() ? "" : paths[t.parent] + "/") +
                                         std::string(t.name));
      out[paths.back()] = t;
    }
    return out;
  }

  TempDir dir;
  std::unique_ptr<Scanner> scanner;
  std::shared_ptr<Tree> tree;
};

// Every folder holds exactly its kept children plus its remainder, and comes before them.
void ExpectFramesHoldTheirTiles(const Treemap& map) {
  std::vector<uint64_t> inside(map.tiles.size(), 0);
  for (size_t i = 1; i < map.tiles.size(); ++i) {
    ASSERT_GE(map.tiles[i].parent, 0);
    ASSERT_LT(size_t(map.tiles[i].parent), i);
    inside[map.tiles[i].parent] += map.tiles[i].size;
  }
  for (size_t i = 0; i < map.tiles.size(); ++i) {
    const TreemapTile& t = map.tiles[i];
    if (t.kind < kTileFolder) continue;
    EXPECT_EQ(t.size, inside[i] + t.smallerSize) << t.name;
  }
}

TEST_F(TreemapQueryTest, KeepsTheLargestEntriesAndFoldsTheRestPerFolder) {
  Treemap map = Query(dir.path(), {.depth = 6, .tileBudget = 100});
  auto tiles = ByPath(map);
  const uint64_t iso = DiskUsage(dir / "big.iso"), jpg = DiskUsage(dir / "photos/a.jpg"),
                 png = DiskUsage(dir / "photos/b.png"), cc = DiskUsage(dir / "src/deep/x.cc");
  uint64_t txt = 0;
  for (int i = 0; i < 40; ++i) txt += DiskUsage(dir / ("many/n" + std::to_string(i) + ".txt"));
  // Folders count their own blocks too; the protected folder was never opened, so nothing of
  // it counts.
  const uint64_t total = testing::Du(dir.path()) - testing::Du(dir / "Desktop");
  ASSERT_GT(total, iso + jpg + png + cc + txt);

  ASSERT_EQ(map.tiles[0].parent, -1);
  EXPECT_EQ(map.tiles[0].size, total);
  EXPECT_EQ(map.tiles[0].kind, kTileFolder);
  EXPECT_EQ(tiles.at("big.iso").kind, uint8_t(FileKind::kArchive));
  EXPECT_EQ(tiles.at("big.iso").size, iso);
  EXPECT_EQ(tiles.at("photos").kind, kTileFolder);
  EXPECT_EQ(tiles.at("photos/a.jpg").kind, uint8_t(FileKind::kImage));
  EXPECT_EQ(tiles.at("src/deep/x.cc").kind, uint8_t(FileKind::kCode));
  // A protected folder holds nothing we could count, yet it is kept so the map can show it.
  EXPECT_EQ(tiles.at("Desktop").kind, kTileProtectedFolder);
  EXPECT_EQ(tiles.at("Desktop").size, 0u);
  // The text files are each under 1/100 of the folder, so "many" is one remainder.
  EXPECT_FALSE(tiles.contains("many/n0.txt"));
  EXPECT_EQ(tiles.at("many").smallerCount, 40u);
  EXPECT_EQ(tiles.at("many").smallerSize, txt + DiskUsage(dir / "many"));
  EXPECT_EQ(tiles.at("photos").smallerCount, 0u);
  // Empty entries take no area and are never tiles.
  EXPECT_FALSE(tiles.contains("empty"));
  EXPECT_EQ(map.tiles[0].smallerCount, 1u);
  ExpectFramesHoldTheirTiles(map);

  EXPECT_EQ(map.kinds[int(FileKind::kArchive)], iso);
  EXPECT_EQ(map.kinds[int(FileKind::kImage)], jpg + png);
  EXPECT_EQ(map.kinds[int(FileKind::kCode)], cc);
  EXPECT_EQ(map.kinds[int(FileKind::kDocument)], txt);
  EXPECT_EQ(map.kinds[int(FileKind::kVideo)], 0u);
}

TEST_F(TreemapQueryTest, DepthAndBudgetCutTheAnswer) {
  struct Case {
    TreemapLimits limits;
    std::vector<std::string> kept;  // in the order chosen: largest first
  };
  const Case cases[] = {
      // One level: the folder's own entries, largest first (the text files take a block each,
      // the empty folder its own).
      {{.depth = 1, .tileBudget = 10000},
       {"", "big.iso", "photos", "many", "src", "empty", "Desktop"}},
      // Four tiles: only entries of at least a quarter of the folder could be seen; the
      // protected folder is kept all the same.
      {{.depth = 6, .tileBudget = 4}, {"", "big.iso", "photos", "Desktop"}},
      // Five tiles, one level deeper allowed by size: the largest first, wherever they are.
      {{.depth = 6, .tileBudget = 5}, {"", "big.iso", "photos", "photos/a.jpg", "Desktop"}},
      // A budget of one keeps only the folder; out-of-range limits are brought into range.
      {{.depth = 6, .tileBudget = 0}, {""}},
      {{.depth = -3, .tileBudget = 10000},
       {"", "big.iso", "photos", "many", "src", "empty", "Desktop"}},
  };
  for (const Case& c : cases) {
    Treemap map = Query(dir.path(), c.limits);
    std::vector<std::string> kept;
    std::vector<std::string> paths;
    for (const TreemapTile& t : map.tiles) {
      paths.push_back(t.parent < 0 ? ""
                                   : (paths[t.parent].empty() ? "" : paths[t.parent] + "/") +
                                         std::string(t.name));
      kept.push_back(paths.back());
    }
    EXPECT_EQ(kept, c.kept) << "depth " << c.limits.depth << " budget " << c.limits.tileBudget;
    ExpectFramesHoldTheirTiles(map);
  }
}

TEST_F(TreemapQueryTest, AnswersASubfolderAsJson) {
  auto found = scanner->FindFolder(dir / "photos");
  ASSERT_TRUE(found.ok());
  auto json = ParseJson(TreemapJson(*found->first, found->second, dir / "photos", {}));
  EXPECT_EQ(json["path"], dir / "photos");
  const uint64_t jpg = DiskUsage(dir / "photos/a.jpg"), png = DiskUsage(dir / "photos/b.png");
  const uint64_t own = DiskUsage(dir / "photos");  // the folder's own blocks belong to no kind
  EXPECT_EQ(json["size"], jpg + png + own);
  EXPECT_EQ(json["kinds"]["image"], jpg + png);
  EXPECT_EQ(json["kinds"]["other"], 0);
  EXPECT_EQ(json["kinds"].size(), 9u);
  const auto& tiles = json["tiles"];
  ASSERT_EQ(tiles.size(), 3u);
  EXPECT_EQ(tiles[0], nlohmann::json::array({-1, "photos", jpg + png + own, kTileFolder, 0, own}));
  EXPECT_EQ(tiles[1], nlohmann::json::array({0, "a.jpg", jpg, int(FileKind::kImage), 0, 0}));
  EXPECT_EQ(tiles[2], nlohmann::json::array({0, "b.png", png, int(FileKind::kImage), 0, 0}));
}

// The query reads a tree that other threads are filling. Run under ThreadSanitizer this is
// the race test; every answer taken along the way must still be a consistent picture.
TEST(TreemapQueryGrowingTest, AnswersWhileTheTreeGrows) {
  TempDir dir;
  testing::MakeManyFolders(dir.path(), [](int) { return 10; });
  auto grown = testing::ScanWhileLooking(dir.path(), [](const Tree& tree, NodeId id) {
    ExpectFramesHoldTheirTiles(BuildTreemap(tree, id, {.depth = 3, .tileBudget = 500}));
  });
  auto found = grown.scanner->FindFolder(dir.path());
  ASSERT_TRUE(found.ok());
  Treemap final = BuildTreemap(*found->first, found->second, {.depth = 3, .tileBudget = 500});
  EXPECT_GT(grown.looks, 0);
  EXPECT_EQ(final.tiles[0].size, testing::Du(dir.path()));
  EXPECT_LT(final.kinds[int(FileKind::kAudio)], final.tiles[0].size) << "folders are no kind";
  ExpectFramesHoldTheirTiles(final);
}

}  // namespace
}  // namespace orvane
