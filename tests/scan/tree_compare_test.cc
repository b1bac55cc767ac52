#include "scan/tree_compare.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "export_fixtures.h"
#include "scan/listing.h"
#include "scan/treemap_query.h"

namespace orvane {
namespace {

using json = nlohmann::json;

// Folders carry no bytes of their own here, so every figure is the sum of the files named.
// Hard links: links/a/l1 and links/b/l2 are one file (inode 5), which grows from 1000 to 1500
// bytes and gains a third link in the new folder links/c.
constexpr const char* kEarlier = R"([1,2,{"timestamp":1000},
[{"name":"/r"},
 {"name":"grown.bin","dsize":1000,"asize":900},
 {"name":"shrunk.bin","dsize":5000,"asize":4500},
 {"name":"same.bin","dsize":10,"asize":10},
 {"name":"gone.bin","dsize":700,"asize":600},
 {"name":"old name","dsize":300,"asize":300},
 {"name":"Readme","dsize":40,"asize":40},
 {"name":"apparent only","dsize":4096,"asize":100},
 [{"name":"became file"},{"name":"x","dsize":2000,"asize":2000}],
 [{"name":"empty"}],
 [{"name":"sub"},{"name":"deep.bin","dsize":100,"asize":100}],
 [{"name":"gonedir"},{"name":"big.bin","dsize":9000,"asize":9000}],
 [{"name":"locked","read_error":true},{"name":"seen","dsize":50,"asize":50}],
 [{"name":"chain"},[{"name":"a"},[{"name":"b"},{"name":"f.bin","dsize":100,"asize":100}]]],
 [{"name":"links"},
  [{"name":"a"},{"name":"l1","dsize":1000,"asize":1000,"ino":5,"hlnkc":true,"nlink":2}],
  [{"name":"b"},{"name":"l2","dsize":1000,"asize":1000,"ino":5,"hlnkc":true,"nlink":2}]]
]])";

constexpr const char* kCurrent = R"([1,2,{"timestamp":2000},
[{"name":"/r"},
 {"name":"grown.bin","dsize":3000,"asize":2900},
 {"name":"shrunk.bin","dsize":1000,"asize":800},
 {"name":"same.bin","dsize":10,"asize":10},
 {"name":"new name","dsize":300,"asize":300},
 {"name":"README","dsize":40,"asize":40},
 {"name":"apparent only","dsize":4096,"asize":3000},
 {"name":"became file","dsize":50,"asize":50},
 [{"name":"empty"}],
 [{"name":"sub"},{"name":"deep.bin","dsize":100,"asize":100},{"name":"new.bin","dsize":400,"asize":400}],
 [{"name":"newdir"},[{"name":"inner"},{"name":"n.bin","dsize":800,"asize":800}]],
 [{"name":"locked","read_error":true},{"name":"seen","dsize":70000,"asize":70000}],
 [{"name":"chain"},[{"name":"a"},[{"name":"b"},{"name":"f.bin","dsize":5000,"asize":5000}]]],
 [{"name":"links"},
  [{"name":"a"},{"name":"l1","dsize":1500,"asize":1500,"ino":5,"hlnkc":true,"nlink":3}],
  [{"name":"b"},{"name":"l2","dsize":1500,"asize":1500,"ino":5,"hlnkc":true,"nlink":3}],
  [{"name":"c"},{"name":"l3","dsize":1500,"asize":1500,"ino":5,"hlnkc":true,"nlink":3}]]
]])";

std::shared_ptr<Tree> Import(const char* text) {
  auto imported = testing::ImportString(text);
  EXPECT_TRUE(imported.ok()) << imported.error();
  if (!imported.ok()) return nullptr;
  imported->tree->markComplete();
  return imported->tree;
}

int64_t RootChange(const Tree& now, const Tree& then) {
  return static_cast<int64_t>(now.node(now.root()).sizes().disk) -
         static_cast<int64_t>(then.node(then.root()).sizes().disk);
}

class TreeCompareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    earlier = Import(kEarlier);
    current = Import(kCurrent);
    ASSERT_TRUE(earlier && current);
  }
  NodeId Now(const std::string& path) const {
    const NodeId id = current->find(path);
    EXPECT_NE(id, kNoNode) << path;
    return id;
  }
  EarlierFolder Then(NodeId folder) const {
    return {earlier.get(), MatchFolder(*current, folder, *earlier)};
  }
  FolderContents Listing(const std::string& path) const {
    const NodeId id = Now(path);
    const EarlierFolder then = Then(id);
    return BuildFolderContents(*current, id, path, &then);
  }

  std::shared_ptr<Tree> earlier, current;
};

TEST_F(TreeCompareTest, EachRowCarriesItsChangeAndTheGoneFollowTheLive) {
  const FolderContents c = Listing("/r");
  struct Case {
    const char* name;
    bool gone;
    std::optional<std::pair<int64_t, int64_t>> change;  // none: new
  };
  const Case cases[] = {
      {"grown.bin", false, {{2000, 2000}}},
      {"shrunk.bin", false, {{-4000, -3700}}},
      {"same.bin", false, {{0, 0}}},
      {"apparent only", false, {{0, 2900}}},
      {"empty", false, {{0, 0}}},
      {"sub", false, {{400, 400}}},
      {"chain", false, {{4900, 4900}}},
      // A file counted once however many of its links: the third link adds nothing above both.
      {"links", false, {{500, 500}}},
      // What a folder that could not be read holds is not known: no change is claimed.
      {"locked", false, {{0, 0}}},
      // New, renamed (the new name), a different case (names compare byte for byte), and a
      // folder that became a file: each a new entry...
      {"newdir", false, std::nullopt},
      {"new name", false, std::nullopt},
      {"README", false, std::nullopt},
      {"became file", false, std::nullopt},
      // ...and what was there before is gone, at minus its earlier size.
      {"gone.bin", true, {{-700, -600}}},
      {"gonedir", true, {{-9000, -9000}}},
      {"old name", true, {{-300, -300}}},
      {"Readme", true, {{-40, -40}}},
      {"became file", true, {{-2000, -2000}}},
  };
  std::map<std::pair<std::string, bool>, const FolderEntry*> rows;
  for (const FolderEntry& e : c.entries) {
    EXPECT_TRUE(e.compared) << e.name;
    EXPECT_TRUE(rows.emplace(std::pair{e.name, e.isGone}, &e).second) << e.name;
  }
  EXPECT_EQ(rows.size(), std::size(cases));
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.name) + (k.gone ? " (gone)" : ""));
    auto it = rows.find({k.name, k.gone});
    ASSERT_NE(it, rows.end());
    const FolderEntry& e = *it->second;
    EXPECT_EQ(e.isNew, !k.change.has_value());
    if (k.change) {
      EXPECT_EQ(e.change, k.change->first);
      EXPECT_EQ(e.apparentChange, k.change->second);
    }
  }
  // The gone keep their earlier figures and kinds, and come after every live row, in name order.
  const FolderEntry& gonedir = *rows.at({"gonedir", true});
  EXPECT_TRUE(gonedir.isDir);
  EXPECT_EQ(gonedir.size, 9000u);
  EXPECT_EQ(gonedir.itemCount, 1);
  EXPECT_EQ(gonedir.path, "/r/gonedir");
  EXPECT_TRUE(rows.at({"became file", true})->isDir);
  EXPECT_FALSE(rows.at({"became file", false})->isDir);
  std::vector<std::string> tail;
  bool seenGone = false;
  for (const FolderEntry& e : c.entries) {
    EXPECT_TRUE(e.isGone || !seenGone) << e.name << " after a gone row";
    seenGone |= e.isGone;
    if (e.isGone) tail.push_back(e.name);
  }
  EXPECT_EQ(tail,
            (std::vector<std::string>{"Readme", "became file", "gone.bin", "gonedir", "old name"}));
  // The counts and totals are the tree's own: gone rows count in neither.
  EXPECT_EQ(c.fileCount, 7);
  EXPECT_EQ(c.folderCount, 6);
  EXPECT_EQ(c.totalSize, current->node(current->root()).sizes().disk);
}

TEST_F(TreeCompareTest, FoldersMatchByTheirPathAndANewOneHoldsOnlyNewEntries) {
  // A folder below a matched one: the link gained in a new folder is new there.
  FolderContents links = Listing("/r/links");
  ASSERT_EQ(links.entries.size(), 3u);
  EXPECT_EQ(links.entries[0].change, 500);
  EXPECT_EQ(links.entries[1].change, 500);
  EXPECT_TRUE(links.entries[2].isNew);

  EXPECT_EQ(MatchFolder(*current, Now("/r/newdir/inner"), *earlier), kNoNode);
  FolderContents inner = Listing("/r/newdir/inner");
  ASSERT_EQ(inner.entries.size(), 1u);
  EXPECT_TRUE(inner.entries[0].isNew);
  EXPECT_FALSE(inner.entries[0].isGone);

  // An empty folder on both sides lists nothing, compared or not.
  EXPECT_TRUE(Listing("/r/empty").entries.empty());
  // The earlier root matches the current one whatever the path says.
  EXPECT_EQ(MatchFolder(*current, current->root(), *earlier), earlier->root());
}

TEST_F(TreeCompareTest, TheCompactListingGainsBothChangeColumnsOnlyWhenComparing) {
  const NodeId root = current->root();
  const json plain = json::parse(FolderListingJson(*current, root, "/r"));
  EXPECT_FALSE(plain.contains("changes"));
  EXPECT_FALSE(plain.contains("apparentChanges"));
  EXPECT_EQ(json::parse(FolderContentsJson(*current, root, "/r"))["entries"][0].count("change"),
            0u);

  const EarlierFolder then = Then(root);
  const json listing = json::parse(FolderListingJson(*current, root, "/r", &then));
  const size_t rows = listing["names"].size();
  ASSERT_EQ(listing["changes"].size(), rows);
  ASSERT_EQ(listing["apparentChanges"].size(), rows);
  ASSERT_EQ(listing["flags"].size(), rows);
  std::map<std::string, size_t> at;
  for (size_t i = 0; i < rows; ++i)
    at[listing["names"][i].get<std::string>() +
       ((listing["flags"][i].get<int>() & kListingGone) ? "/gone" : "")] = i;
  EXPECT_EQ(listing["changes"][at.at("shrunk.bin")], -4000);
  EXPECT_EQ(listing["apparentChanges"][at.at("shrunk.bin")], -3700);
  EXPECT_TRUE(listing["changes"][at.at("newdir")].is_null());
  EXPECT_TRUE(listing["apparentChanges"][at.at("newdir")].is_null());
  EXPECT_EQ(listing["changes"][at.at("gonedir/gone")], -9000);
  EXPECT_EQ(listing["flags"][at.at("gonedir/gone")], kListingGone | kListingFolder);
  EXPECT_EQ(listing["sizes"][at.at("gonedir/gone")], 9000);
  EXPECT_EQ(listing["folderCount"], 6);

  const json contents = json::parse(FolderContentsJson(*current, root, "/r", &then));
  std::map<std::string, json> byName;
  for (const json& e : contents["entries"])
    byName[e["name"].get<std::string>() + (e["isGone"].get<bool>() ? "/gone" : "")] = e;
  EXPECT_EQ(byName.at("grown.bin")["change"], 2000);
  EXPECT_EQ(byName.at("grown.bin")["apparentChange"], 2000);
  EXPECT_TRUE(byName.at("newdir")["change"].is_null());
  EXPECT_EQ(byName.at("gone.bin/gone")["change"], -700);
  EXPECT_EQ(byName.at("gone.bin/gone")["path"], "/r/gone.bin");
}

TEST_F(TreeCompareTest, AFolderThisScanCouldNotReadClaimsNoChange) {
  // As a scan marks it: listed with what was seen, which says nothing of what is there.
  current->markUnreadable(Now("/r/sub"), EACCES);
  const FolderContents c = Listing("/r");
  for (const FolderEntry& e : c.entries) {
    if (e.name != "sub") continue;
    EXPECT_TRUE(e.isUnreadable);
    EXPECT_EQ(e.change, 0);
  }
  const WhatChanged all =
      FindWhatChanged(*current, current->root(), *earlier, earlier->root(), 100, false, nullptr);
  for (const ChangeRow& r : all.files) EXPECT_NE(current->pathOf(r.node), "/r/sub/new.bin");
  for (const ChangeRow& r : all.folders) EXPECT_NE(current->pathOf(r.node), "/r/sub");
}

std::vector<std::string> Names(const Tree& current, const Tree& earlier,
                               const std::vector<ChangeRow>& rows) {
  std::vector<std::string> out;
  for (const ChangeRow& r : rows) {
    const Tree& t = r.isGone ? earlier : current;
    out.push_back(t.pathOf(r.node) + (r.isNew ? " new" : r.isGone ? " gone" : ""));
  }
  return out;
}

TEST_F(TreeCompareTest, WhatChangedListsTheLargestChangesOnceEach) {
  const WhatChanged all =
      FindWhatChanged(*current, current->root(), *earlier, earlier->root(), 100, false, nullptr);
  ASSERT_FALSE(all.stopped);
  EXPECT_EQ(all.total.change, RootChange(*current, *earlier));
  // Largest by amount, growth or shrink alike; a file with several links once; unchanged
  // files, and what lies in a folder that could not be read, not at all.
  EXPECT_EQ(Names(*current, *earlier, all.files),
            (std::vector<std::string>{
                "/r/gonedir/big.bin gone", "/r/chain/a/b/f.bin", "/r/shrunk.bin", "/r/grown.bin",
                "/r/became file/x gone", "/r/newdir/inner/n.bin new", "/r/gone.bin gone",
                "/r/links/a/l1", "/r/sub/new.bin new", "/r/new name new", "/r/old name gone",
                "/r/became file new", "/r/README new", "/r/Readme gone"}));
  // A growth deep down is listed at the folder that holds it, not again at each folder above
  // (chain/a/b only); below a new folder only the new folder; the top folder not at all.
  EXPECT_EQ(Names(*current, *earlier, all.folders),
            (std::vector<std::string>{"/r/gonedir gone", "/r/chain/a/b", "/r/became file gone",
                                      "/r/links/c new", "/r/newdir new", "/r/links/a", "/r/links/b",
                                      "/r/sub"}));
  const ChangeRow& gonedir = all.folders[0];
  EXPECT_EQ(gonedir.size, 0u);
  EXPECT_EQ(gonedir.before, 9000u);
  EXPECT_EQ(gonedir.change, -9000);

  // The limit keeps the first ones of each list.
  const WhatChanged two =
      FindWhatChanged(*current, current->root(), *earlier, earlier->root(), 2, false, nullptr);
  EXPECT_EQ(Names(*current, *earlier, two.files),
            (std::vector<std::string>{"/r/gonedir/big.bin gone", "/r/chain/a/b/f.bin"}));
  EXPECT_EQ(two.folders.size(), 2u);

  // In bytes of content, the file whose blocks stayed the same grew.
  const WhatChanged apparent =
      FindWhatChanged(*current, current->root(), *earlier, earlier->root(), 100, true, nullptr);
  bool found = false;
  for (const ChangeRow& r : apparent.files) {
    if (current->pathOf(r.node) != "/r/apparent only" || r.isGone) continue;
    found = true;
    EXPECT_EQ(r.change, 2900);
    EXPECT_EQ(r.before, 100u);
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(apparent.files[2].change, -3700);  // shrunk.bin

  // Stopped at once: no answer.
  EXPECT_TRUE(FindWhatChanged(*current, current->root(), *earlier, earlier->root(), 10, false, [] {
                return true;
              }).stopped);

  const json rows = json::parse(ChangeRowsJson(*current, *earlier, two.files));
  EXPECT_EQ(rows[0], json({{"path", "/r/gonedir/big.bin"},
                           {"name", "big.bin"},
                           {"isDir", false},
                           {"size", 0},
                           {"before", 9000},
                           {"change", -9000},
                           {"isGone", true}}));
  EXPECT_FALSE(rows[1].contains("isNew"));
}

TEST_F(TreeCompareTest, TreemapTilesCarryTheirChange) {
  const NodeId root = current->root();
  const EarlierFolder then = Then(root);
  const json map =
      json::parse(TreemapJson(*current, root, "/r", {.depth = 3, .tileBudget = 1000}, &then));
  ASSERT_EQ(map["changes"].size(), map["tiles"].size());
  std::map<std::string, int64_t> change;
  for (size_t i = 0; i < map["tiles"].size(); ++i)
    change[map["tiles"][i][1].get<std::string>()] = map["changes"][i].get<int64_t>();
  for (const char* name : {"grown.bin", "shrunk.bin", "newdir", "new.bin", "locked", "seen"})
    ASSERT_TRUE(change.contains(name)) << name << " in " << map.dump();
  EXPECT_EQ(change.at("grown.bin"), 2000);
  EXPECT_EQ(change.at("shrunk.bin"), -4000);
  EXPECT_EQ(change.at("newdir"), 800);  // new: all of it
  EXPECT_EQ(change.at("new.bin"), 400);
  // Nothing is compared in a folder that could not be read.
  EXPECT_EQ(change.at("locked"), 0);
  EXPECT_EQ(change.at("seen"), 0);
  // The file counted once, not once per link drawn.
  EXPECT_EQ(change.at("links"), 500);
  EXPECT_EQ(map["changes"][0], RootChange(*current, *earlier));
  EXPECT_FALSE(json::parse(TreemapJson(*current, root, "/r", {})).contains("changes"));
}

}  // namespace
}  // namespace orvane
