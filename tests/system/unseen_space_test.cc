/*
 * Checks the rules that account for used space a scan did not find, on literal values and without
 * reading /proc. Link targets and process names are interpreted first, then held files are reduced
 * to one volume. ExplainUnseenSpace combines such a list with snapshots and the scan's totals, and
 * its result is finally written as JSON.
 */
#include "system/unseen_space.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane {
namespace {

TEST(UnseenSpaceTest, DeletedTargetsAreFilesMarkedDeleted) {
  struct Case {
    std::string target;
    bool deleted;
  };
  // The mark counts only at the very end and only with a path before it, so the bare suffix is
  // refused.
  for (const Case& c : std::vector<Case>{
           {"/var/log/syslog.1 (deleted)", true},
           {"/home/a/film with spaces.mkv (deleted)", true},
           {"/home/a/notes (deleted) (deleted)", true},  // a name that itself ends so, deleted
           {"/home/a/notes (deleted)x", false},
           {"/var/log/syslog", false},
           {"socket:[12345]", false},
           {"anon_inode:[eventfd]", false},
           {" (deleted)", false},
           {"", false},
       })
    EXPECT_EQ(IsDeletedTarget(c.target), c.deleted) << c.target;
}

TEST(UnseenSpaceTest, ProgramNameIsTheFirstLineOfComm) {
  EXPECT_EQ(ProgramName("postgres\n"), "postgres");
  EXPECT_EQ(ProgramName("Web Content\n"), "Web Content");
  EXPECT_EQ(ProgramName("sh"), "sh");
  EXPECT_EQ(ProgramName(""), "");
}

TEST(UnseenSpaceTest, HeldFilesOnTheVolumeOnceEachLargestFirst) {
  // Each record holds program, pid, device, inode and size. Device and inode together identify a
  // file, so the pid plays no part in finding duplicates.
  const std::vector<HeldOpenFile> all{
      {"nginx", 10, 7, 100, 4096},
      {"nginx", 11, 7, 100, 4096},  // the same file through a second worker: once
      {"java", 20, 7, 200, 1 << 20},
      {"other", 30, 8, 100, 1 << 30},  // another volume's inode 100: not this volume's
      {"less", 40, 7, 300, 4096},
      {"rsync", 50, 7, 400, 0},
  };
  auto held = HeldOpenOnDevice(all, 7);
  // Of six records, one repeats device 7, inode 100 and one is on device 8, which leaves four. The
  // file of size 0 is kept and sorts last.
  ASSERT_EQ(held.size(), 4u);
  EXPECT_EQ(held[0].program, "java");
  EXPECT_EQ(held[1].pid, 10);  // the first holder, and among equal sizes the order found
  EXPECT_EQ(held[2].program, "less");
  EXPECT_EQ(held[3].program, "rsync");
  EXPECT_TRUE(HeldOpenOnDevice(all, 9).empty());
}

TEST(UnseenSpaceTest, WhatIsNotExplainedIsTheRestNeverNegative) {
  struct Case {
    uint64_t used, found, held, snapshot;
    uint64_t notFound, rest;
  };
  // In the first row 1000 - 600 = 400 is not found, and 400 - 100 - 50 = 250 is the rest. The
  // values are unsigned, so 1000 - 1200 or 400 - 500 would wrap to a huge number unless stopped at
  // 0.
  for (const Case& c : std::vector<Case>{
           {1000, 600, 100, 50, 400, 250},
           {1000, 1000, 0, 0, 0, 0},
           {1000, 1200, 100, 0, 0, 0},   // the volume shrank since the scan: nothing missing
           {1000, 600, 500, 0, 400, 0},  // held files larger than what is missing
           {1000, 0, 0, 0, 1000, 1000},
       }) {
    std::vector<HeldOpenFile> held;
    if (c.held) held.push_back({"p", 1, 7, 1, c.held});
    std::vector<VolumeSnapshot> snaps;
    if (c.snapshot) snaps.push_back({"daily", c.snapshot});
    auto u = ExplainUnseenSpace("/mnt/v", c.used, c.found, held, 3, snaps);
    EXPECT_EQ(u.notFound, c.notFound) << c.used << " " << c.found;
    EXPECT_EQ(u.rest, c.rest) << c.used << " " << c.found;
    // The held size is reported in full even where it exceeds what is missing, as with 500 against
    // 400.
    EXPECT_EQ(u.heldOpenSize, c.held);
    EXPECT_EQ(u.unreadableFolders, 3u);
  }
}

TEST(UnseenSpaceTest, JsonNamesEachHolderAndSnapshot) {
  auto u = ExplainUnseenSpace("/mnt/\xff", 5000, 1000, {{"post\"gres", 42, 7, 1, 3000}}, 2,
                              {{"@daily", 500}});
  EXPECT_EQ(UnseenSpaceToJson(u),
            "{\"path\":\"/mnt/\\udcff\",\"used\":5000,\"found\":1000,\"notFound\":4000,"
            "\"heldOpen\":[{\"program\":\"post\\\"gres\",\"pid\":42,\"size\":3000}],"
            "\"heldOpenSize\":3000,\"unreadableFolders\":2,"
            "\"snapshots\":[{\"name\":\"@daily\",\"size\":500}],\"rest\":500}");
}

}  // namespace
}  // namespace orvane
