// The compact records of the tree: names with their flags, and modification times in 32 bits.
#include "scan/tree.h"

#include <gtest/gtest.h>

#include <string>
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

}  // namespace
}  // namespace orvane
