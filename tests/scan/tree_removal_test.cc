// Entries leaving a cached tree (moved to the Trash) and folders read again, checked against an
// independent count of what is on the disk.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "base/path.h"
#include "scan/protection.h"
#include "scan/scanner.h"
#include "scan/tree.h"
#include "scan/walker.h"
#include "scan_fixtures.h"
#include "support/walk_gate.h"

namespace orvane {
namespace {

using testing::Event;
using testing::MakeDir;
using testing::RecordingObserver;
using testing::TempDir;
using testing::WriteFile;

/// What a scan of `path` must count: what du says of it, and every entry but symbolic links
/// (found by an lstat walk of its own).
struct OnDisk {
  uint64_t bytes = 0;
  int64_t items = 0;
};
OnDisk CountItems(const std::string& path);
OnDisk CountOnDisk(const std::string& path) {
  OnDisk total = CountItems(path);
  total.bytes = testing::Du(path);
  return total;
}
OnDisk CountItems(const std::string& path) {
  OnDisk total;
  DIR* d = opendir(path.c_str());
  if (!d) return total;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string p = path + "/" + name;
    struct stat st;
    if (lstat(p.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
    ++total.items;
    if (S_ISDIR(st.st_mode)) {
      total.items += CountItems(p).items;
    }
  }
  closedir(d);
  return total;
}

void RemoveFromDisk(const std::string& path) {
  std::string cmd = "rm -rf '" + path + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
}

struct Scan {
  std::shared_ptr<RecordingObserver> shell = std::make_shared<RecordingObserver>();
  ScanContext ctx{shell};
};

const FolderEntry* EntryNamed(const FolderContents& c, const std::string& name) {
  for (const auto& e : c.entries)
    if (e.name == name) return &e;
  return nullptr;
}

// The fixture: top/{a/{f1, deep/{f2, f3}}, b/f4, g}, sizes in whole blocks and odd ones.
void MakeFixture(const TempDir& dir) {
  MakeDir(dir / "a");
  MakeDir(dir / "a/deep");
  MakeDir(dir / "b");
  WriteFile(dir / "a/f1", 40000);
  WriteFile(dir / "a/deep/f2", 123456);
  WriteFile(dir / "a/deep/f3", 1);
  WriteFile(dir / "b/f4", 9000);
  WriteFile(dir / "g", 70000);
}

// Every figure that shows the removal: the listings up the way, the root's total and the
// tree's removed totals, against what is left on the disk.
void ExpectTreeMatchesDisk(Scanner& scanner, const std::string& root) {
  OnDisk disk = CountOnDisk(root);
  auto top = scanner.GetFolderContents(root);
  ASSERT_TRUE(top.ok());
  EXPECT_EQ(top->totalSize, disk.bytes);
  auto tree = scanner.CachedTree(root);
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->node(tree->root()).liveSize.load(), disk.bytes);
}

TEST(TreeRemovalTest, RemovedEntriesLeaveTheirListingAndEveryTotalAbove) {
  TempDir dir;
  MakeFixture(dir);
  Scanner scanner(nullptr, std::make_shared<WalkPool>(2));
  Scan s;
  ASSERT_TRUE(scanner.ScanDrive(s.ctx, dir.path()).ok());
  const int64_t itemsBefore = CountOnDisk(dir.path()).items;

  struct Case {
    std::string path;    // relative to the scan root
    std::string parent;  // its folder
    bool isFolder;
  };
  const Case cases[] = {
      {"a/deep/f3", "a/deep", false},  // a file two folders down
      {"a/deep", "a", true},           // a folder holding a file
      {"g", "", false},                // a file of the root
  };
  int64_t removedItems = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string full = dir / c.path;
    const std::string parent = c.parent.empty() ? dir.path() : dir / c.parent;
    const auto removedHere = CountOnDisk(full).items + 1;
    auto before = scanner.GetFolderContents(parent);
    ASSERT_TRUE(before.ok());
    RemoveFromDisk(full);
    EXPECT_TRUE(scanner.RemoveEntry(full));
    removedItems += removedHere;

    auto after = scanner.GetFolderContents(parent);
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(EntryNamed(*after, BaseName(c.path)), nullptr);
    EXPECT_EQ(after->entries.size() + 1, before->entries.size());
    EXPECT_EQ(after->totalSize, CountOnDisk(parent).bytes);
    EXPECT_EQ(after->folderCount + after->fileCount + 1, before->folderCount + before->fileCount);
    ExpectTreeMatchesDisk(scanner, dir.path());
    auto tree = scanner.CachedTree(dir.path());
    EXPECT_EQ(itemsBefore - tree->removedItems(), CountOnDisk(dir.path()).items);
    EXPECT_EQ(tree->removedItems(), removedItems);
    EXPECT_FALSE(scanner.GetFolderContents(full).ok()) << "a removed folder lists nothing";
    EXPECT_FALSE(scanner.RemoveEntry(full)) << "a second removal finds nothing";
    // The item count of its folder, as the grandparent lists it.
    if (!c.parent.empty()) {
      auto grand = scanner.GetFolderContents(dir / "a/deep" == parent ? dir / "a" : dir.path());
      ASSERT_TRUE(grand.ok());
      const FolderEntry* e = EntryNamed(*grand, BaseName(c.parent));
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->itemCount, static_cast<int64_t>(after->entries.size()));
      EXPECT_EQ(e->size, after->totalSize);
    }
  }
  // The JSON listing leaves them out the same way; a folder emptied lists "entries" null.
  auto json = scanner.GetFolderContentsJson(dir / "a");
  ASSERT_TRUE(json.ok());
  EXPECT_EQ(json->find("deep"), std::string::npos);
  RemoveFromDisk(dir / "b/f4");
  ASSERT_TRUE(scanner.RemoveEntry(dir / "b/f4"));
  auto emptied = scanner.GetFolderContentsJson(dir / "b");
  ASSERT_TRUE(emptied.ok());
  EXPECT_NE(emptied->find("\"entries\":null"), std::string::npos) << *emptied;
  EXPECT_FALSE(scanner.RemoveEntry(dir / "not-there"));
}

// A file with several links stays on disk while one of its links is left: every folder above
// another link keeps counting it. Each step removes one entry from the disk and the tree, and
// every folder must still say what du says.
TEST(TreeRemovalTest, RemovingOneLinkOfAFileKeepsItWhereItsOtherLinksAre) {
  TempDir dir;
  for (const char* d : {"p", "p/x", "p/y", "p/y/deep", "q"}) MakeDir(dir / d);
  WriteFile(dir / "p/x/film", 300000);
  ASSERT_EQ(link((dir / "p/x/film").c_str(), (dir / "p/y/film").c_str()), 0);
  ASSERT_EQ(link((dir / "p/x/film").c_str(), (dir / "p/y/deep/film").c_str()), 0);
  ASSERT_EQ(link((dir / "p/x/film").c_str(), (dir / "q/film").c_str()), 0);
  WriteFile(dir / "p/y/own", 5000);
  Scanner scanner(nullptr, std::make_shared<WalkPool>(2));
  Scan s;
  ASSERT_TRUE(scanner.ScanDrive(s.ctx, dir.path()).ok());
  const char* const steps[] = {"p/x/film", "p/y", "q/film"};
  for (const char* step : steps) {
    SCOPED_TRACE(step);
    ExpectTreeMatchesDisk(scanner, dir.path());
    RemoveFromDisk(dir / step);
    ASSERT_TRUE(scanner.RemoveEntry(dir / step));
    for (const char* folder : {"", "p", "q"}) {
      SCOPED_TRACE(folder);
      const std::string path = *folder ? dir / folder : dir.path();
      auto listing = scanner.GetFolderContents(path);
      ASSERT_TRUE(listing.ok());
      EXPECT_EQ(listing->totalSize, testing::Du(path));
      EXPECT_EQ(listing->totalApparentSize, testing::Du(path, true));
    }
  }
}

// The walker is held inside a folder (its entries read, some linked but not yet added up) or
// inside a folder below it, the folder is removed from the disk and from the tree, then the
// walk goes on. Whatever the walk found before the removal is taken off once; what it finds
// after is never added; the scan's totals equal what is left.
TEST(TreeRemovalTest, FolderRemovedWhileItsVolumeIsScanned) {
  struct Case {
    const char* name;
    const char* holdIn;  // the folder whose walk is held
  };
  const Case cases[] = {
      {"held in the removed folder's own walk", "a"},
      {"held in a folder below the removed one", "a/deep"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    MakeFixture(dir);
    MakeDir(dir / c.holdIn + "/hold");
    WriteFile(dir / c.holdIn + "/hold/inside", 5000);
    WriteFile(dir / c.holdIn + "/later", 8192);  // linked after the held entry
    auto policy = std::make_shared<testing::WalkGate>("hold");
    Scanner scanner(policy, std::make_shared<WalkPool>(3));
    Scan s;
    auto done =
        std::async(std::launch::async, [&] { return scanner.ScanDrive(s.ctx, dir.path()); });
    policy->WaitUntilHeld();
    RemoveFromDisk(dir / "a");
    EXPECT_TRUE(scanner.RemoveEntry(dir / "a"));
    policy->Open();
    ASSERT_TRUE(done.get().ok());

    const OnDisk disk = CountOnDisk(dir.path());
    auto top = scanner.GetFolderContents(dir.path());
    ASSERT_TRUE(top.ok());
    EXPECT_EQ(EntryNamed(*top, "a"), nullptr);
    EXPECT_EQ(top->totalSize, disk.bytes);
    Event final = s.shell->WaitFor([](const Event& e) {
      return e.name == "scan:progress" && e.args[0]["isComplete"] == true;
    });
    EXPECT_EQ(final.args[0]["totalSize"], disk.bytes);
    EXPECT_EQ(final.args[0]["itemsScanned"], disk.items);
  }
}

// Removals race with the walk over many folders: the totals still come out exact. Run under
// ThreadSanitizer, this is where a lost or doubled addition would show.
TEST(TreeRemovalTest, RemovalsDuringAScanKeepTheTotalsExact) {
  TempDir dir;
  for (int i = 0; i < 40; ++i) {
    std::string d = dir / ("d" + std::to_string(i));
    MakeDir(d);
    for (int j = 0; j < 5; ++j) {
      MakeDir(d + "/s" + std::to_string(j));
      for (int k = 0; k < 20; ++k)
        WriteFile(d + "/s" + std::to_string(j) + "/f" + std::to_string(k), 1 + k * 700);
    }
  }
  // The scan is kept running until every removal is made: one walk is held in the last folder
  // while the other threads go on through the rest.
  MakeDir(dir / "d39/hold");
  auto policy = std::make_shared<testing::WalkGate>("hold");
  Scanner scanner(policy, std::make_shared<WalkPool>(4));
  Scan s;
  auto done = std::async(std::launch::async, [&] { return scanner.ScanDrive(s.ctx, dir.path()); });
  // The top folder is read (and its 40 folders linked) before anything leaves the disk.
  for (;;) {
    auto top = scanner.GetFolderContents(dir.path());
    if (top.ok() && top->entries.size() == 40) break;
  }
  // Remove every other folder, whatever the walk has read of it by then.
  for (int i = 0; i < 40; i += 2) {
    const std::string d = dir / ("d" + std::to_string(i));
    RemoveFromDisk(d);
    while (!scanner.RemoveEntry(d)) {
    }
  }
  EXPECT_TRUE(scanner.IsDriveScanning(dir.path()));
  policy->Open();
  ASSERT_TRUE(done.get().ok());
  const OnDisk disk = CountOnDisk(dir.path());
  auto top = scanner.GetFolderContents(dir.path());
  ASSERT_TRUE(top.ok());
  EXPECT_EQ(top->totalSize, disk.bytes);
  EXPECT_EQ(top->entries.size(), 20u);
  Event final = s.shell->WaitFor(
      [](const Event& e) { return e.name == "scan:progress" && e.args[0]["isComplete"] == true; });
  EXPECT_EQ(final.args[0]["totalSize"], disk.bytes);
  EXPECT_EQ(final.args[0]["itemsScanned"], disk.items);
}

TEST(TreeRemovalTest, RescanOfAChangedFolderReplacesItsSubtree) {
  TempDir dir;
  MakeFixture(dir);
  WriteFile(dir / "b/photo.jpg", 2048);  // outside the folder read again: copied over
  Scanner scanner(nullptr, std::make_shared<WalkPool>(2));
  Scan first;
  ASSERT_TRUE(scanner.ScanDrive(first.ctx, dir.path()).ok());
  // One removal the page made before: it must survive the rescan of another folder.
  RemoveFromDisk(dir / "g");
  ASSERT_TRUE(scanner.RemoveEntry(dir / "g"));

  // The folder changes behind the program's back: a file gone, one grown, new ones below.
  RemoveFromDisk(dir / "a/deep/f2");
  WriteFile(dir / "a/f1", 400000);
  MakeDir(dir / "a/new");
  WriteFile(dir / "a/new/n1", 30000);
  WriteFile(dir / "a/n2", 4096);
  auto stale = scanner.GetFolderContents(dir / "a");
  ASSERT_TRUE(stale.ok());
  EXPECT_NE(stale->totalSize, CountOnDisk(dir / "a").bytes);

  Scan rescan;
  ASSERT_TRUE(scanner.RescanFolder(rescan.ctx, dir / "a").ok());
  for (const std::string& folder : {dir.path(), dir / "a", dir / "a/new", dir / "a/deep"}) {
    SCOPED_TRACE(folder);
    auto c = scanner.GetFolderContents(folder);
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c->totalSize, CountOnDisk(folder).bytes);
  }
  auto a = scanner.GetFolderContents(dir / "a");
  ASSERT_TRUE(a.ok());
  std::vector<std::string> names;
  for (const auto& e : a->entries) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"deep", "f1", "n2", "new"}));
  auto top = scanner.GetFolderContents(dir.path());
  ASSERT_TRUE(top.ok());
  EXPECT_EQ(EntryNamed(*top, "g"), nullptr) << "the earlier removal stays";
  EXPECT_EQ(EntryNamed(*top, "a")->itemCount, 4);
  // Files keep the kind their name gives them in the copy, those read again too.
  for (const std::string& file : {dir / "b/photo.jpg", dir / "a/n2"}) {
    auto found = scanner.FindFolder(dir.path());
    ASSERT_TRUE(found.ok());
    const Tree& tree = *found->first;
    const NodeId id = tree.find(file);
    ASSERT_NE(id, kNoNode) << file;
    EXPECT_EQ(tree.fileKind(tree.node(id)), KindOfFileName(BaseName(file))) << file;
  }
  EXPECT_TRUE(scanner.IsDriveScanned(dir.path()));
  EXPECT_FALSE(scanner.IsDrivePartial(dir.path()));

  // The walk reported as a scan of that folder does, ending with its final pair.
  Event final = rescan.shell->WaitFor(
      [](const Event& e) { return e.name == "scan:progress" && e.args[0]["isComplete"] == true; });
  EXPECT_EQ(final.args[0]["drivePath"], dir / "a");
  EXPECT_EQ(final.args[0]["totalSize"], CountOnDisk(dir / "a").bytes);
  EXPECT_EQ(final.args[0]["itemsScanned"], CountOnDisk(dir / "a").items);
  Event contents = rescan.shell->WaitFor([](const Event& e) { return e.name == "scan:contents"; });
  EXPECT_EQ(contents.args[0]["path"], dir / "a");

  EXPECT_FALSE(scanner.RescanFolder(rescan.ctx, dir / "g").ok()) << "removed";
  EXPECT_FALSE(scanner.RescanFolder(rescan.ctx, dir / "a/f1").ok()) << "a file";
  EXPECT_FALSE(scanner.RescanFolder(rescan.ctx, "/not/scanned").ok());
}

TEST(TreeRemovalTest, RescanIsRefusedWhileAScanRuns) {
  TempDir dir, other;
  MakeFixture(dir);
  MakeDir(other / "hold");
  Scanner scanner(nullptr, std::make_shared<WalkPool>(2));
  Scan s;
  ASSERT_TRUE(scanner.ScanDrive(s.ctx, dir.path()).ok());

  auto policy = std::make_shared<testing::WalkGate>("hold");
  Scanner busy(policy, std::make_shared<WalkPool>(2));
  ASSERT_TRUE(busy.ScanDrive(s.ctx, dir.path()).ok());
  auto done = std::async(std::launch::async, [&] { return busy.ScanDrive(s.ctx, other.path()); });
  policy->WaitUntilHeld();
  auto refused = busy.RescanFolder(s.ctx, dir / "a");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "cannot rescan " + dir / "a" + " while a scan of " + other.path() + " is running");
  policy->Open();
  ASSERT_TRUE(done.get().ok());
  EXPECT_TRUE(busy.RescanFolder(s.ctx, dir / "a").ok()) << "once the scan has ended";
}

// A folder on the way, or the folder itself, replaced by a symbolic link since the scan: the
// rescan is refused and the tree stays as the scan left it, rather than graft in what the link
// leads to (and have later actions on those entries go through it).
TEST(TreeRemovalTest, RescanNeverFollowsALinkThatReplacedAFolder) {
  TempDir dir, elsewhere;
  MakeFixture(dir);
  MakeDir(elsewhere / "deep");
  for (int i = 0; i < 20; ++i) WriteFile(elsewhere / ("deep/x" + std::to_string(i)), 50000);
  Scanner scanner(nullptr, std::make_shared<WalkPool>(2));
  Scan s;
  ASSERT_TRUE(scanner.ScanDrive(s.ctx, dir.path()).ok());
  const uint64_t before = scanner.GetFolderContents(dir.path())->totalSize;
  std::filesystem::rename(dir / "a", dir / "a.old");
  std::filesystem::create_directory_symlink(elsewhere.path(), dir / "a");

  struct Case {
    std::string folder;
    std::string error;
  } cases[] = {
      {dir / "a", "cannot rescan " + dir / "a" + ": a is now a symbolic link"},
      {dir / "a/deep", "cannot rescan " + dir / "a/deep" + ": a is now a symbolic link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    Scan rescan;
    auto refused = scanner.RescanFolder(rescan.ctx, c.folder);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), c.error);
    EXPECT_EQ(scanner.GetFolderContents(dir.path())->totalSize, before);
    EXPECT_EQ(scanner.GetFolderContents(dir / "a/deep")->entries.size(), 2u);
  }
}

// A folder far deeper than any path the system resolves whole is read again as the scan read
// it: one name at a time from the root.
TEST(TreeRemovalTest, RescanReachesFoldersBeyondPathMax) {
  TempDir dir;
  constexpr int kDepth = 4096;
  MakeDir(dir / "deep");
  int fd = open((dir / "deep").c_str(), O_RDONLY | O_DIRECTORY);
  std::string deepest = dir / "deep";
  for (int i = 0; i < kDepth; ++i) {
    ASSERT_EQ(mkdirat(fd, "d", 0755), 0);
    int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
    deepest += "/d";
  }
  ASSERT_GT(deepest.size(), size_t{PATH_MAX});
  Scanner scanner(nullptr, std::make_shared<WalkPool>(2));
  Scan s;
  ASSERT_TRUE(scanner.ScanDrive(s.ctx, dir.path()).ok());
  ASSERT_TRUE(scanner.GetFolderContents(deepest)->entries.empty());
  const uint64_t topBefore = scanner.GetFolderContents(dir.path())->totalSize;
  const uint64_t bottomBefore = scanner.GetFolderContents(deepest)->totalSize;

  int f = openat(fd, "later", O_WRONLY | O_CREAT, 0644);
  ASSERT_EQ(write(f, "0123456789", 10), 10);
  close(f);
  close(fd);
  Scan rescan;
  auto done = scanner.RescanFolder(rescan.ctx, deepest);
  ASSERT_TRUE(done.ok()) << done.error();
  auto bottom = scanner.GetFolderContents(deepest);
  ASSERT_TRUE(bottom.ok());
  ASSERT_EQ(bottom->entries.size(), 1u);
  EXPECT_EQ(bottom->entries[0].name, "later");
  EXPECT_GT(bottom->totalSize, bottomBefore);
  EXPECT_EQ(scanner.GetFolderContents(dir.path())->totalSize - topBefore,
            bottom->totalSize - bottomBefore)
      << "every folder above changes by what the folder gained";
}

// A rescan that is cancelled (by CancelScan or by a scan of another path) gives the finished
// tree it was to replace back to the cache at once, with what was moved to the Trash meanwhile
// taken out of it too; a first scan that is cancelled stays partial.
TEST(TreeRemovalTest, ACancelledRescanKeepsTheFinishedTree) {
  TempDir dir, other;
  MakeFixture(dir);
  MakeDir(dir / "b/hold");
  auto policy = std::make_shared<testing::WalkGate>("hold", /*closed=*/false);
  Scanner scanner(policy, std::make_shared<WalkPool>(2));
  Scan first;
  ASSERT_TRUE(scanner.ScanDrive(first.ctx, dir.path()).ok());
  auto finished = scanner.CachedTree(dir.path());
  const OnDisk whole = CountOnDisk(dir.path());

  for (const char* how : {"CancelScan", "a scan of another folder"}) {
    SCOPED_TRACE(how);
    policy->Close();
    Scan again;
    auto rescan =
        std::async(std::launch::async, [&] { return scanner.ScanDrive(again.ctx, dir.path()); });
    policy->WaitUntilHeld();
    EXPECT_NE(scanner.CachedTree(dir.path()).get(), finished.get()) << "the rescan's tree is shown";
    std::future<Result<void>> newer;
    Scan elsewhere;
    if (std::string(how) == "CancelScan") {
      scanner.CancelScan();
    } else {
      newer = std::async(std::launch::async,
                         [&] { return scanner.ScanDrive(elsewhere.ctx, other.path()); });
      // The newer scan cancels the rescan before it sets its own marker; on a busy machine it
      // may even have ended (its folder is empty) before this thread looks.
      while (scanner.ScanningDrive() != other.path() &&
             newer.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        std::this_thread::yield();
    }
    // Given back before the cancelled walk has even unwound.
    EXPECT_EQ(scanner.CachedTree(dir.path()).get(), finished.get());
    auto top = scanner.GetFolderContents(dir.path());
    ASSERT_TRUE(top.ok());
    EXPECT_FALSE(top->isPartial);
    EXPECT_EQ(top->totalSize, whole.bytes);
    policy->Open();
    EXPECT_EQ(rescan.get().error(), kScanCancelled);
    if (newer.valid()) ASSERT_TRUE(newer.get().ok());
    EXPECT_EQ(scanner.CachedTree(dir.path()).get(), finished.get());
    EXPECT_TRUE(scanner.IsDriveScanned(dir.path()));
    EXPECT_FALSE(scanner.IsDrivePartial(dir.path()));
  }

  // An entry moved to the Trash during the rescan is gone from the tree given back.
  policy->Close();
  Scan again;
  auto rescan =
      std::async(std::launch::async, [&] { return scanner.ScanDrive(again.ctx, dir.path()); });
  policy->WaitUntilHeld();
  RemoveFromDisk(dir / "g");
  EXPECT_TRUE(scanner.RemoveEntry(dir / "g"));
  scanner.CancelScan();
  policy->Open();
  EXPECT_EQ(rescan.get().error(), kScanCancelled);
  ExpectTreeMatchesDisk(scanner, dir.path());
  EXPECT_EQ(EntryNamed(*scanner.GetFolderContents(dir.path()), "g"), nullptr);

  // The first scan of a folder has nothing to give back: its partial tree stays.
  TempDir fresh;
  MakeDir(fresh / "hold");
  policy->Close();
  Scan firstOfFresh;
  auto partial = std::async(std::launch::async,
                            [&] { return scanner.ScanDrive(firstOfFresh.ctx, fresh.path()); });
  policy->WaitUntilHeld();
  scanner.CancelScan();
  policy->Open();
  EXPECT_EQ(partial.get().error(), kScanCancelled);
  EXPECT_TRUE(scanner.IsDrivePartial(fresh.path()));
}

}  // namespace
}  // namespace orvane
