// The compact records of the tree: names with their flags, and modification times in 32 bits.
#include "scan/tree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace orvane {
namespace {

TEST(TreeTest, NamesKeepTheirBytesFlagsAndRecordsOnBothSidesOfTheShortHead) {
  Tree tree("/r", 1);
  struct Case {
    size_t length;
    uint8_t flags;
  };
  const std::vector<Case> cases = {{0, 0},
                                   {1, Tree::kDir},
                                   {62, Tree::kDir | Tree::kRestricted},
                                   {63, 0},
                                   {64, Tree::kLinked},
                                   {255, Tree::kDir},
                                   {765, 0},
                                   {5000, Tree::kDir | Tree::kRestricted}};
  std::vector<uint32_t> offsets;
  std::vector<std::string> names;
  for (const Case& c : cases) {
    std::string name(c.length, 'a');
    for (size_t i = 0; i < name.size(); ++i)
      name[i] = static_cast<char>('a' + (i * 7 + c.length) % 26);
    if (c.length > 4) name.replace(name.size() - 4, 4, ".mp4");
    names.push_back(name);
    offsets.push_back(tree.storeName(0, name, c.flags));
  }
  // Each folder's block of children and each file's kind live in its record: write every
  // folder's block, then read everything back, so a record that ran into the next one shows.
  std::vector<Node> nodes(cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    nodes[i].name = offsets[i];
    if (!(cases[i].flags & Tree::kDir)) continue;
    tree.setFirstChild(nodes[i], static_cast<NodeId>(1000 + i));
    tree.publishChildren(nodes[i], static_cast<uint32_t>(i + 1));
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    const Node& n = nodes[i];
    EXPECT_EQ(tree.nameAt(offsets[i]), names[i]) << cases[i].length;
    EXPECT_EQ(tree.flags(n), cases[i].flags) << cases[i].length;
    if (cases[i].flags & Tree::kDir) {
      EXPECT_EQ(tree.firstChild(n), 1000 + i) << cases[i].length;
      EXPECT_EQ(tree.childCount(n), i + 1) << cases[i].length;
      EXPECT_EQ(tree.fileKind(n), FileKind::kOther) << cases[i].length;
    } else {
      EXPECT_EQ(tree.childCount(n), 0u) << cases[i].length;
      EXPECT_EQ(tree.fileKind(n), KindOfFileName(names[i])) << cases[i].length;
    }
  }
  EXPECT_EQ(tree.fileKind(nodes[4]), FileKind::kVideo);
}

TEST(TreeTest, TimesKeepTheirSecondsAndMarkersIn32Bits) {
  Tree tree("/r", 1);
  struct Case {
    int64_t stored, read;
  };
  const std::vector<Case> cases = {
      {kZeroTime, kZeroTime},
      {kNotWalkedTime, kNotWalkedTime},
      {0, 0},
      {1, 1},  // what some package stores give every file
      {1700000000, 1700000000},
      {int64_t{UINT32_MAX} - 2, int64_t{UINT32_MAX} - 2},
      {-86400, 0},                                  // before 1970: kept as 1970
      {int64_t{1} << 40, int64_t{UINT32_MAX} - 2},  // after 2106: kept as its last second
  };
  const NodeId block = tree.allocateBlock(0, static_cast<uint32_t>(cases.size()));
  for (size_t i = 0; i < cases.size(); ++i)
    tree.setModTime(block + static_cast<NodeId>(i), cases[i].stored);
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(tree.modTime(block + static_cast<NodeId>(i)), cases[i].read) << cases[i].stored;
  EXPECT_EQ(tree.shownTime(block + 1), kZeroTime);  // a folder not walked yet shows no date
  EXPECT_EQ(tree.modTime(tree.root()), kZeroTime);  // a node nobody dated
}

// A chain of folders deeper than one batch's table holds, and a folder beside it below the root:
// each batch must bring every folder above each found folder exactly what lies below it, once,
// and nothing above a folder removed before the batch.
TEST(TreeTest, BatchesOfAdditionsReachEveryFolderAboveOnceAndStopAtARemovedOne) {
  constexpr int kDepth = 700;
  Tree tree("/r", 1);
  std::vector<NodeId> chain{tree.root()};  // chain[k]: the folder k levels down
  const NodeId top = tree.allocateBlock(0, 2);
  tree.setFirstChild(tree.node(tree.root()), top);
  auto place = [&](NodeId id, NodeId parent, const std::string& name) {
    Node& n = *new (&tree.node(id)) Node;
    n.parent = parent;
    n.name = tree.storeName(0, name, Tree::kDir);
  };
  place(top, tree.root(), "a");
  place(top + 1, tree.root(), "side");
  tree.publishChildren(tree.node(tree.root()), 2);
  chain.push_back(top);
  while (chain.size() <= kDepth) {
    const NodeId id = tree.allocateBlock(0, 1);
    place(id, chain.back(), "d" + std::to_string(chain.size()));
    tree.setFirstChild(tree.node(chain.back()), id);
    tree.publishChildren(tree.node(chain.back()), 1);
    chain.push_back(id);
  }
  const NodeId side = top + 1;
  std::atomic<uint64_t> bytes{0}, apparent{0};
  std::atomic<int64_t> items{0};
  const Tree::Totals totals{bytes, apparent, items};
  Tree::UpTable table;

  // Deepest first, so the first way up alone fills the table and the later ones meet it.
  const std::vector<std::pair<int, uint64_t>> found = {
      {kDepth, 1}, {kDepth / 2, 10}, {1, 100}, {kDepth, 10000}, {600, 100000}};
  std::vector<Tree::Found> batch;
  for (auto [depth, b] : found) batch.push_back({chain[depth], {b, 2 * b}});
  batch.push_back({side, {1000, 2000}});
  tree.addUp(0, batch, table, totals);
  for (int k = 0; k <= kDepth; ++k) {
    uint64_t want = k == 0 ? 1000 : 0;
    for (auto [depth, b] : found)
      if (depth >= k) want += b;
    ASSERT_EQ(tree.node(chain[k]).sizes(), (Bytes{want, 2 * want})) << "depth " << k;
  }
  EXPECT_EQ(tree.node(side).sizes(), (Bytes{1000, 2000}));
  EXPECT_EQ(bytes.load(), 111111u);
  EXPECT_EQ(apparent.load(), 222222u);

  // A removed folder: what is found below it afterwards reaches neither the folders above it
  // nor the totals; the rest goes on as before.
  const Bytes above = tree.node(chain[199]).sizes();
  const Tree::Removed gone = tree.remove(chain[200]);
  EXPECT_EQ(gone.bytes, 110011u);
  const Bytes rootBefore = tree.node(tree.root()).sizes();
  tree.addUp(0, {{chain[kDepth], {7, 7}}, {chain[200], {5, 5}}, {side, {3, 3}}}, table, totals);
  EXPECT_EQ(tree.node(chain[199]).sizes(), (Bytes{above.disk - 110011, above.apparent - 220022}));
  EXPECT_EQ(tree.node(tree.root()).sizes(), (Bytes{rootBefore.disk + 3, rootBefore.apparent + 3}));
  EXPECT_EQ(bytes.load(), 111114u);
}

// Enough files with several links to grow every table of the link table many times over: each
// node still answers its own file, each folder counts each file once, the root too.
TEST(TreeTest, ThousandsOfLinkedFilesAreEachCountedOncePerFolder) {
  constexpr uint32_t kFiles = 3000;
  constexpr Bytes kEach{4096, 100};
  Tree tree("/r", 1);
  const NodeId top = tree.allocateBlock(0, 3);
  tree.setFirstChild(tree.node(tree.root()), top);
  std::atomic<uint64_t> bytes{0}, apparent{0};
  std::atomic<int64_t> items{0};
  const Tree::Totals totals{bytes, apparent, items};
  std::vector<NodeId> blocks;
  for (NodeId f = top; f < top + 3; ++f) {
    Node& folder = *new (&tree.node(f)) Node;
    folder.parent = tree.root();
    folder.name = tree.storeName(0, std::string(1, static_cast<char>('a' + (f - top))), Tree::kDir);
    blocks.push_back(tree.allocateBlock(0, kFiles));
    tree.setFirstChild(folder, blocks.back());
  }
  tree.publishChildren(tree.node(tree.root()), 3);
  for (uint32_t i = 0; i < kFiles; ++i) {
    for (NodeId f = top; f < top + 3; ++f) {
      const NodeId id = blocks[f - top] + i;
      Node& file = *new (&tree.node(id)) Node;
      file.parent = f;
      file.name = tree.storeName(0, "f" + std::to_string(i), Tree::kLinked);
      file.liveSize = kEach.disk;
      file.liveApparent = kEach.apparent;
      tree.addHardLink(0, id, {7, 1000 + i, 3}, kEach, totals);
    }
  }
  for (NodeId f = top; f < top + 3; ++f) {
    tree.publishChildren(tree.node(f), kFiles);
    EXPECT_EQ(tree.node(f).sizes(), (Bytes{kFiles * kEach.disk, kFiles * kEach.apparent}));
    for (uint32_t i = 0; i < kFiles; ++i) {
      const auto identity = tree.linkedFile(blocks[f - top] + i);
      ASSERT_TRUE(identity);
      ASSERT_EQ(identity->inode, 1000 + i);
      ASSERT_EQ(identity->links, 3u);
    }
  }
  EXPECT_EQ(tree.node(tree.root()).sizes(), (Bytes{kFiles * kEach.disk, kFiles * kEach.apparent}));
  EXPECT_EQ(bytes.load(), kFiles * kEach.disk);
  EXPECT_FALSE(tree.linkedFile(top));
  // Each file lies below the root through three folders: twice more in their totals.
  EXPECT_EQ(tree.linkOverlap()[tree.root()],
            (Bytes{2 * kFiles * kEach.disk, 2 * kFiles * kEach.apparent}));
}

}  // namespace
}  // namespace orvane
