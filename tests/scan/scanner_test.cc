/*
 * Runs real scans over temporary folders and checks three things against each other: the events an
 * observer receives, the listings the scanner answers afterwards, and whether a root counts as
 * being scanned or as scanned. ScanDrive blocks until its scan ends, so simple tests call it and
 * then read the results, while tests of a running scan start it on another thread. Those tests
 * stop the walk at a known folder by blocking inside the protection policy, which the walk asks
 * about the paths it meets. Expected sizes come from the disk itself through Du and DiskUsage
 * rather than from fixed numbers.
 */
#include "scan/scanner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "base/text_case.h"
#include "scan/protection.h"
#include "scan/walker.h"
#include "scan_fixtures.h"
#include "support/walk_gate.h"

namespace orvane {
namespace {

using testing::DiskUsage;
using testing::Event;
using testing::MakeDir;
using testing::ModTime;
using testing::RecordingObserver;
using testing::TempDir;
using testing::WriteFile;

// The observer comes first because the initialiser of ctx reads it, and members are initialised in
// the order they are declared.
struct Scan {
  std::shared_ptr<RecordingObserver> observer = std::make_shared<RecordingObserver>();
  ScanContext ctx{observer};
};

// A scan of `root` on two threads, held where its walk reaches a folder named "gate" until the
// gate opens: a scan known to be running. Its end opens the gate, so a failed test never waits.
struct HeldScan {
  // The constructor returns only once the walk stands at the gate, so a test can look at a running
  // scan without sleeping or polling.
  explicit HeldScan(const std::string& root)
      : done(std::async(std::launch::async,
                        [this, root] { return scanner.ScanDrive(s.ctx, root); })) {
    gate->WaitUntilHeld();
  }
  // The scan thread captured `this`, so the object must stay where it was built. Deleting the copy
  // operations also keeps the compiler from declaring moves.
  HeldScan(const HeldScan&) = delete;
  HeldScan& operator=(const HeldScan&) = delete;
  // A future from std::async waits in its destructor for its task. The destructor body runs before
  // the members are destroyed, so the gate is already open by the time `done` waits. Without this,
  // a test that returned early at a failed ASSERT would hang here.
  ~HeldScan() { gate->Open(); }

  // The order of these members matters: `done` is last because its initialiser starts the thread,
  // which uses the scanner and the context at once. They are destroyed in reverse, so the thread
  // has ended before anything it uses goes away.
  std::shared_ptr<testing::WalkGate> gate = std::make_shared<testing::WalkGate>("gate");
  // The gate is passed as the protection policy, which lets it block the walk when it is asked
  // about a path.
  Scanner scanner{gate, std::make_shared<WalkPool>(2)};
  Scan s;
  std::future<Result<void>> done;
};

// Snapshots of a running scan carry isComplete false, so this picks out the closing progress
// event. Tests use it to wait for the end, and to show that a cancelled scan did not send one.
bool IsFinalProgress(const Event& e) {
  return e.name == "scan:progress" && e.args[0]["isComplete"] == true;
}

// The tree holds one of each kind of entry: folders, files, an empty file, symbolic links to a
// file and to a folder, a pipe and a hard link. The links are neither listed nor counted, while
// the pipe counts as a file.
TEST(ScannerTest, ListsAFolderInNameOrderWithSizesAndCounts) {
  TempDir dir;
  MakeDir(dir / "b");
  MakeDir(dir / "a");
  WriteFile(dir / "c", 5000);
  WriteFile(dir / "a/x", 3000);
  WriteFile(dir / "a/empty", 0);
  MakeDir(dir / "a/deeper");
  WriteFile(dir / "a/deeper/y", 70000);
  ASSERT_EQ(symlink("c", (dir / "link-to-file").c_str()), 0);
  ASSERT_EQ(symlink("a", (dir / "link-to-dir").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
  // This second name for c is an item of its own in the count of 9, but its blocks must not be
  // added to the total again.
  ASSERT_EQ(link((dir / "c").c_str(), (dir / "b/hard").c_str()), 0);

  Scanner scanner(nullptr, std::make_shared<WalkPool>(3));
  Scan s;
  ASSERT_TRUE(scanner.ScanDrive(s.ctx, dir.path()).ok());

  const uint64_t c = DiskUsage(dir / "c");
  // Folders count their own blocks, and the file linked twice counts once.
  const uint64_t total = testing::Du(dir.path()), inA = testing::Du(dir / "a");

  auto events = s.observer->events();
  // ASSERT rather than EXPECT, since the lines below index both events and would read past the end
  // if one were absent.
  ASSERT_EQ(events.size(), 2u) << "a quick scan emits only the final pair";
  const auto& progress = events[0].args[0];
  EXPECT_EQ(events[0].name, "scan:progress");
  EXPECT_EQ(progress["drivePath"], dir.path());
  EXPECT_EQ(progress["isComplete"], true);
  EXPECT_EQ(progress["currentPath"], "");
  // a, b, c, pipe, a/x, a/empty, a/deeper, a/deeper/y, b/hard; never the root or the links.
  EXPECT_EQ(progress["itemsScanned"], 9);
  EXPECT_EQ(progress["totalSize"], total);

  ASSERT_EQ(events[1].name, "scan:contents");
  const auto& listing = events[1].args[0];
  EXPECT_EQ(listing["path"], dir.path());
  EXPECT_EQ(listing["totalSize"], total);
  // These counts cover the root's direct entries only: a and b are the folders, c and pipe the
  // files. What lies deeper shows up in itemsScanned instead.
  EXPECT_EQ(listing["folderCount"], 2);
  EXPECT_EQ(listing["fileCount"], 2);
  ASSERT_EQ(listing["entries"].size(), 4u);
  std::vector<std::string> names;
  for (const auto& e : listing["entries"]) names.push_back(e["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "pipe"}));

  const auto& a = listing["entries"][0];
  EXPECT_EQ(a["path"], dir / "a");
  EXPECT_EQ(a["isDir"], true);
  EXPECT_EQ(a["isRestricted"], false);
  EXPECT_EQ(a["size"], inA);
  EXPECT_EQ(a["apparentSize"], testing::Du(dir / "a", true));
  EXPECT_EQ(a["itemCount"], 3);
  EXPECT_EQ(a["modTime"], FormatRfc3339(ModTime(dir / "a")));
  // The share is taken of the parent's total, which includes the parent's own blocks, so the
  // shares of a listing need not add up to 100.
  EXPECT_DOUBLE_EQ(a["pctParent"].get<double>(), double(inA) / double(total) * 100);
  const auto& file = listing["entries"][2];
  EXPECT_EQ(file["isDir"], false);
  EXPECT_EQ(file["size"], c);
  EXPECT_EQ(file["itemCount"], 0);
  EXPECT_EQ(file["modTime"], FormatRfc3339(ModTime(dir / "c")));

  EXPECT_TRUE(scanner.IsDriveScanned(dir.path()));
  EXPECT_FALSE(scanner.IsDriveScanning(dir.path()));
  EXPECT_EQ(scanner.ScanningDrive(), "");
}

// The page refreshes the volume list when the final pair arrives: by then the volume must count
// as scanned, not as being scanned.
TEST(ScannerTest, FinishedVolumeCountsAsScannedWhenTheFinalPairArrives) {
  TempDir dir;
  WriteFile(dir / "f", 10);
  Scanner scanner;
  // The probe asks the scanner from inside Done, so the state must be settled before the call, and
  // the scanner must be able to answer queries during it. Collecting the answers in a vector also
  // shows that Done came exactly once, as a second call would make it two elements long.
  struct Probe : ScanObserver {
    Scanner* scanner;
    std::string path;
    std::vector<bool> scannedAtEnd;
    void Progress(const ScanProgress&) override {}
    void Listing(std::string) override {}
    void Done(const ScanProgress&, std::string) override {
      scannedAtEnd.push_back(scanner->IsDriveScanned(path) && !scanner->IsDriveScanning(path));
    }
  };
  auto probe = std::make_shared<Probe>();
  probe->scanner = &scanner;
  probe->path = dir.path();
  ScanContext ctx{probe};
  ASSERT_TRUE(scanner.ScanDrive(ctx, dir.path()).ok());
  EXPECT_EQ(probe->scannedAtEnd, (std::vector<bool>{true}));
}

TEST(ScannerTest, EmptyFolderListsWithNullEntries) {
  TempDir dir;
  Scanner scanner;
  Scan s;
  ASSERT_TRUE(scanner.ScanDrive(s.ctx, dir.path()).ok());
  auto listing = scanner.GetFolderContents(dir.path());
  ASSERT_TRUE(listing.ok());
  const std::string own = std::to_string(DiskUsage(dir.path()));
  const std::string length = std::to_string(testing::Du(dir.path(), true));
  // The comparison is of the whole text, so it fixes the order of the keys and the null for no
  // entries, where an empty array might be expected. The total is not zero by rule: it is what the
  // empty folder itself takes up. The path is pasted in unescaped, so it must hold no character
  // that JSON escapes.
  EXPECT_EQ(ToJson(*listing), R"({"path":")" + dir.path() + R"(","entries":null,"totalSize":)" +
                                  own + R"(,"totalApparentSize":)" + length +
                                  R"(,"folderCount":0,"fileCount":0,"isPartial":false,)"
                                  R"("unreadableReason":""})");
}

TEST(ScannerTest, FolderQueriesFollowExactPaths) {
  TempDir dir;
  MakeDir(dir / "Sub");
  MakeDir(dir / "Sub/inner");
  WriteFile(dir / "Sub/inner/f", 100);
  WriteFile(dir / "file", 100);
  Scanner scanner;
  EXPECT_EQ(scanner.GetFolderContents(dir.path()).error(), "file does not exist")
      << "an empty cache answers nothing";
  Scan s;
  ASSERT_TRUE(scanner.ScanDrive(s.ctx, dir.path()).ok());

  EXPECT_TRUE(scanner.GetFolderContents(dir / "Sub").ok());
  auto inner = scanner.GetFolderContents(dir / "Sub/inner");
  ASSERT_TRUE(inner.ok());
  EXPECT_EQ(inner->entries.at(0).path, dir / "Sub/inner/f");
  // Each spelling fails for its own reason: a file, a trailing slash, another case, a doubled
  // slash, a dot component, a missing name, a path that merely starts with the same text as the
  // root, and one outside it. None is cleaned or matched loosely, and the caller sees the same
  // error for each.
  for (const std::string& bad :
       {dir / "file", dir / "Sub/", dir / "sub", dir / "Sub//inner", dir / "Sub/./inner",
        dir / "missing", dir.path() + "x", std::string("/elsewhere")}) {
    auto r = scanner.GetFolderContents(bad);
    EXPECT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error(), kFileDoesNotExist) << bad;
  }
  // Queries are exact: a tree under a path without a trailing "/" does not make the other
  // spelling scanned. A root asked for with one is cleaned, so it is the same key.
  EXPECT_FALSE(scanner.IsDriveScanned(dir.path() + "/"));
  Scan s2;
  ASSERT_TRUE(scanner.ScanDrive(s2.ctx, dir.path() + "/").ok());
  EXPECT_FALSE(scanner.GetFolderContents(dir.path() + "/").ok());
  EXPECT_TRUE(scanner.IsDriveScanned(dir.path()));
  EXPECT_TRUE(scanner.GetFolderContents(dir / "Sub/inner").ok());
}

TEST(ScannerTest, NestedRootsAnswerFromOneTree) {
  TempDir dir;
  MakeDir(dir / "inner");
  WriteFile(dir / "inner/f", 10);
  Scanner scanner;
  Scan s;
  ASSERT_TRUE(scanner.ScanDrive(s.ctx, dir / "inner").ok());
  ASSERT_TRUE(scanner.ScanDrive(s.ctx, dir.path()).ok());
  auto listing = scanner.GetFolderContents(dir / "inner");
  ASSERT_TRUE(listing.ok());
  EXPECT_EQ(listing->entries.size(), 1u);
  std::string root = scanner.findDriveRoot(dir / "inner/f");
  // Both roots are cached and both cover the path, so either is a correct answer and the test does
  // not fix which one is chosen.
  EXPECT_TRUE(root == dir.path() || root == dir / "inner") << root;
  // The sibling's path begins with the root's text but does not continue with a slash, so
  // comparing prefixes alone would wrongly match it. The empty string means that no cached root
  // covers the path.
  EXPECT_EQ(scanner.findDriveRoot(dir.path() + "-sibling"), "");
}

// The compact listing of `path` holds exactly the figures of its FolderContents record: the
// page browses with the one and other callers use the other.
void expectCompactListingMatches(const Scanner& scanner, const std::string& path) {
  SCOPED_TRACE(path);
  auto record = scanner.GetFolderContents(path);
  auto compact = scanner.GetFolderListingJson(path);
  ASSERT_TRUE(record.ok() && compact.ok());
  auto c = ParseJson(*compact);
  EXPECT_EQ(c["path"], path);
  const size_t n = record->entries.size();
  // The compact form keeps one array per column, with entry i at index i in each. The lengths are
  // asserted first because the loop below indexes all five together. A failed ASSERT leaves only
  // this helper, and the calling test goes on.
  for (const char* column : {"names", "flags", "sizes", "itemCounts", "modTimes"}) {
    ASSERT_EQ(c[column].size(), n) << column;
  }
  for (size_t i = 0; i < n; ++i) {
    const FolderEntry& e = record->entries[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(c["names"][i], e.name);
    // The full path is not stored per entry: a reader joins the shared prefix and the name. The
    // prefix must therefore end so that plain concatenation gives the path, also when the listed
    // folder is the root.
    EXPECT_EQ(c["prefix"].get<std::string>() + c["names"][i].get<std::string>(), e.path);
    const int flags = c["flags"][i];
    EXPECT_EQ((flags & kListingFolder) != 0, e.isDir);
    EXPECT_EQ((flags & kListingRestricted) != 0, e.isRestricted);
    EXPECT_EQ((flags & kListingUnreadable) != 0, e.isUnreadable);
    EXPECT_EQ(c["sizes"][i], e.size);
    EXPECT_EQ(c["itemCounts"][i], e.itemCount);
    // An entry without a known time, such as a protected folder, is null in the column, while the
    // record holds kZeroTime.
    if (e.modTime == kZeroTime) {
      EXPECT_TRUE(c["modTimes"][i].is_null());
    } else {
      EXPECT_EQ(c["modTimes"][i], e.modTime);
    }
  }
  EXPECT_EQ(c["totalSize"], record->totalSize);
  EXPECT_EQ(c["folderCount"], record->folderCount);
  EXPECT_EQ(c["fileCount"], record->fileCount);
  EXPECT_EQ(c["isPartial"], record->isPartial);
}

TEST(ScannerTest, ProtectedFoldersStayUnopened) {
  TempDir home;
  for (const char* d : {"Desktop", "DOCUMENTS", "Desktop2", "Library", "Library/Caches", "Pictures",
                        "Pictures/Photos Library.photoslibrary"})
    MakeDir(home / d);
  WriteFile(home / "Desktop/secret", 4096);
  WriteFile(home / "Desktop2/open", 4096);
  WriteFile(home / "Library/Caches/c", 4096);
  WriteFile(home / "Pictures/Photos Library.photoslibrary/p", 4096);
  WriteFile(home / "top", 4096);

  int probes = 0;
  // The probe lambda captures nothing, so it reaches the local counter through a static pointer.
  // The pointer is set again on each run of the test, since it would otherwise point to a counter
  // that is gone.
  static int* probeCount;
  probeCount = &probes;
  auto policy = std::make_shared<HomeFolderPolicy>(home.path(), [](std::string_view) {
    ++*probeCount;
    return false;
  });
  Scanner scanner(policy, std::make_shared<WalkPool>(2));
  Scan s;
  ASSERT_TRUE(scanner.ScanDrive(s.ctx, home.path()).ok());
  auto listing = scanner.GetFolderContents(home.path());
  ASSERT_TRUE(listing.ok());
  std::map<std::string, FolderEntry> byName;
  for (auto& e : listing->entries) byName[e.name] = e;
  // "DOCUMENTS" is among them because protected names match whatever their case. A restricted
  // entry is still listed, but with zero size, zero items and no time, since its folder was not
  // opened.
  for (const char* name : {"Desktop", "DOCUMENTS", "Library"}) {
    const auto& e = byName.at(name);
    EXPECT_TRUE(e.isRestricted) << name;
    EXPECT_EQ(e.size, 0u) << name;
    EXPECT_EQ(e.itemCount, 0) << name;
    EXPECT_EQ(e.modTime, kZeroTime) << name;
  }
  EXPECT_FALSE(byName.at("Desktop2").isRestricted);
  EXPECT_GT(byName.at("Desktop2").size, 0u);
  EXPECT_FALSE(byName.at("Pictures").isRestricted);
  auto pictures = scanner.GetFolderContents(home / "Pictures");
  ASSERT_TRUE(pictures.ok());
  EXPECT_TRUE(pictures->entries.at(0).isRestricted);
  // Either answer is accepted for a protected folder, an error or an empty listing. What must not
  // happen is a listing that shows "secret".
  EXPECT_FALSE(scanner.GetFolderContents(home / "Desktop").ok() &&
               !scanner.GetFolderContents(home / "Desktop")->entries.empty());
  EXPECT_FALSE(scanner.GetFolderContents(home / "Library/Caches").ok())
      << "paths inside a protected folder have no node";
  // Items: 7 folders... of which the five listed at the top plus Desktop2/open, Pictures' library
  // and top: protected folders count as one item each, nothing inside them is counted.
  EXPECT_EQ(listing->entries.size(), 6u);
  expectCompactListingMatches(scanner, home.path());
  EXPECT_EQ(probes, 1) << "the access probe runs once per process, at the first test";

  // A root inside a protected folder: its own files count, every folder in it matches.
  MakeDir(home / "Library/Caches/sub");
  // The chosen root is itself protected and is still opened, because the user asked for it. The
  // policy then applies to what is inside, so Caches is listed as restricted and its new subfolder
  // is not reached.
  Scan s2;
  ASSERT_TRUE(scanner.ScanDrive(s2.ctx, home / "Library").ok());
  auto lib = scanner.GetFolderContents(home / "Library");
  ASSERT_TRUE(lib.ok());
  ASSERT_EQ(lib->entries.size(), 1u);
  EXPECT_TRUE(lib->entries[0].isRestricted);
}

TEST(ScannerTest, ProtectionIsOffWithFullDiskAccessOrWithoutHome) {
  auto granted =
      std::make_shared<HomeFolderPolicy>("/Users/ana", [](std::string_view) { return true; });
  EXPECT_FALSE(granted->IsProtected("/Users/ana/Desktop"));
  auto noHome = std::make_shared<HomeFolderPolicy>("", [](std::string_view) { return false; });
  EXPECT_FALSE(noHome->IsProtected("/Desktop"));
  // The home path is given with a trailing slash here, and the cases below must match all the
  // same.
  auto denied =
      std::make_shared<HomeFolderPolicy>("/Users/ana/", [](std::string_view) { return false; });
  // A match covers the protected folder and everything below it, in any case of letters, but ends
  // at a whole path component: Desktop2 is not Desktop. Music itself stays open while the library
  // inside it is protected, and neither the home folder nor another user's Desktop matches.
  struct Case {
    const char* path;
    bool isProtected;
  } cases[] = {
      {"/Users/ana/Desktop", true},
      {"/users/ANA/desktop", true},
      {"/Users/ana/Desktop/x/y", true},
      {"/Users/ana/Desktop2", false},
      {"/Users/ana/Documents", true},
      {"/Users/ana/Downloads", true},
      {"/Users/ana/Library", true},
      {"/Users/ana/Music", false},
      {"/Users/ana/Music/Music Library.musiclibrary", true},
      {"/Users/ana/Pictures/Photos Library.photoslibrary/Masters", true},
      {"/Users/ana", false},
      {"/Users/bob/Desktop", false},
  };
  for (const auto& c : cases) EXPECT_EQ(denied->IsProtected(c.path), c.isProtected) << c.path;
  // Letters are mapped one by one without regard to their place in the word, so the last sigma
  // becomes σ and not the word-final form. ß is already lower case and stays.
  EXPECT_EQ(LowerCase("ÉCOLE Straße ĞÖÇ ΣΑΣ Привет"), "école straße ğöç σασ привет");
  // The literal is split because B is a hexadecimal digit and would be read as part of the escape
  // \xff. The stray byte must pass through unchanged while the letters around it are still
  // lowered.
  EXPECT_EQ(LowerCase(std::string("A\xff"
                                  "B")),
            std::string("a\xff"
                        "b"));
}

TEST(ScannerTest, FullDiskAccessProbe) {
  TempDir home;
  EXPECT_FALSE(ProbeFullDiskAccess(""));
  EXPECT_FALSE(ProbeFullDiskAccess(home.path())) << "no probe file exists";
  MakeDir(home / "Library");
  MakeDir(home / "Library/Cookies");
  WriteFile(home / "Library/Cookies/Cookies.binarycookies", 1);
  // One probe file that opens is enough to count as access, even though the others do not exist.
  EXPECT_TRUE(ProbeFullDiskAccess(home.path())) << "the third file opens";
}

// The application hands the engine the devices of the system's pseudo file systems (read from
// the mount table by the system layer); folders on them are listed, never walked.
TEST(ScannerTest, PseudoFileSystemsAreNeverWalked) {
  // A path that cannot be examined is left out instead of adding a device number that was never
  // filled in.
  auto devices = [] {
    std::vector<uint64_t> out;
    for (const char* p : {"/proc", "/sys"}) {
      struct stat st;
      if (stat(p, &st) == 0) out.push_back(static_cast<uint64_t>(st.st_dev));
    }
    return out;
  };
  Scanner scanner(nullptr, devices);
  for (const char* root : {"/proc", "/sys"}) {
    Scan s;
    ASSERT_TRUE(scanner.ScanDrive(s.ctx, root).ok()) << root;
    auto listing = scanner.GetFolderContents(root);
    // Here the root itself lies on such a device. The scan still succeeds, and the root is cached
    // with no entries and no size.
    ASSERT_TRUE(listing.ok());
    EXPECT_TRUE(listing->entries.empty()) << root;
    EXPECT_EQ(listing->totalSize, 0u) << root;
  }
}

// 10,000 levels: the deepest path is far beyond PATH_MAX, and nothing may recurse that deep.
TEST(ScannerTest, DeepTreesScanAndList) {
  TempDir dir;
  constexpr int kDepth = 10000;
  MakeDir(dir / "deep");
  int fd = open((dir / "deep").c_str(), O_RDONLY | O_DIRECTORY);
  std::string deepest = dir / "deep";
  // The tree is built one level at a time, relative to an open folder, because the full path soon
  // becomes too long for a system call. Closing the parent after opening the child keeps the
  // number of open descriptors at two or fewer.
  for (int i = 0; i < kDepth; ++i) {
    ASSERT_EQ(mkdirat(fd, "dd", 0755), 0);
    int next = openat(fd, "dd", O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
    deepest += "/dd";
  }
  int f = openat(fd, "bottom", O_WRONLY | O_CREAT, 0644);
  ASSERT_EQ(write(f, "0123456789", 10), 10);
  close(f);
  close(fd);

  Scanner scanner;
  Scan s;
  ASSERT_TRUE(scanner.ScanDrive(s.ctx, dir.path()).ok());
  auto final = s.observer->WaitFor(IsFinalProgress);
  // The items are "deep", the 10,000 folders named "dd" and the file "bottom", 10,002 in all. The
  // root is not counted.
  EXPECT_EQ(final.args[0]["itemsScanned"], 1 + kDepth + 1);
  // Guards the test itself: 10,000 times "/dd" is 30,000 bytes, well above four times PATH_MAX,
  // which is 16,384 on Linux. With a smaller depth the test would no longer prove anything about
  // long paths.
  ASSERT_GT(deepest.size(), size_t{PATH_MAX} * 4);
  auto bottom = scanner.GetFolderContents(deepest);
  ASSERT_TRUE(bottom.ok());
  ASSERT_EQ(bottom->entries.size(), 1u);
  EXPECT_EQ(bottom->entries[0].name, "bottom");
  EXPECT_EQ(bottom->entries[0].path, deepest + "/bottom");
  auto top = scanner.GetFolderContents(dir / "deep");
  ASSERT_TRUE(top.ok());
  EXPECT_EQ(top->entries.at(0).size, testing::Du(dir / "deep/dd"))
      << "the file and every folder's own blocks count at every level";
  EXPECT_EQ(top->entries.at(0).path, dir / "deep/dd");
}

TEST(ScannerTest, WideFoldersScanAndList) {
  TempDir dir;
  constexpr int kWide = 200000;
  MakeDir(dir / "wide");
  int fd = open((dir / "wide").c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < kWide; ++i)
    close(openat(fd, ("f" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT, 0644));
  close(fd);
  Scanner scanner;
  Scan s;
  ASSERT_TRUE(scanner.ScanDrive(s.ctx, dir.path()).ok());
  auto wide = scanner.GetFolderContents(dir / "wide");
  ASSERT_TRUE(wide.ok());
  EXPECT_EQ(wide->fileCount, kWide);
  EXPECT_EQ(wide->entries.front().name, "f0");
  EXPECT_EQ(wide->entries[1].name, "f1");
  EXPECT_EQ(wide->entries[2].name, "f10") << "byte order, not numeric order";
  // The last file exists and was scanned, but it is not a folder, so asking for its contents gives
  // the same error as a missing path.
  EXPECT_TRUE(scanner.GetFolderContents(dir / "wide/f199999").error() == kFileDoesNotExist);
}

// Names of 255 bytes, names that are not UTF-8, quotes and control characters: listed, encoded
// and sent back as the same bytes.
TEST(ScannerTest, OddNamesRoundTrip) {
  TempDir dir;
  const std::string longName(255, 'n');
  // The last byte opens a multi-byte sequence that never continues, so the name is not valid
  // UTF-8.
  const std::string latin1 = "caf\xe9";             // Latin-1 é
  const std::string broken = "x\xed\xa0\x80y\xff";  // an encoded surrogate and a stray byte
  const std::string quoted = "say \"hi\"\\\n\t";
  MakeDir(dir / "names");
  for (const auto& n : {longName, latin1, broken, quoted}) WriteFile(dir / ("names/" + n), 1);
  MakeDir(dir / ("names/" + latin1 + "-dir"));
  WriteFile(dir / ("names/" + latin1 + "-dir/" + broken), 1);

  Scanner scanner;
  Scan s;
  ASSERT_TRUE(scanner.ScanDrive(s.ctx, dir.path()).ok());
  auto names = scanner.GetFolderContentsJson(dir / "names");
  ASSERT_TRUE(names.ok());
  EXPECT_EQ(*names, ToJson(*scanner.GetFolderContents(dir / "names")))
      << "the direct encoder writes exactly what the records encode to";
  auto parsed = ParseJson(*names);
  std::set<std::string> got;
  // The path goes from the JSON straight back into a query or a system call, as a caller of the
  // listing would use it. A byte replaced while encoding would make the query fail or lstat find
  // nothing.
  for (const auto& e : parsed["entries"]) {
    got.insert(e["name"].get<std::string>());
    std::string p = e["path"];
    EXPECT_EQ(p, dir / ("names/" + e["name"].get<std::string>()));
    if (e["isDir"] == true) {
      auto inner = scanner.GetFolderContents(p);
      ASSERT_TRUE(inner.ok());
      EXPECT_EQ(inner->entries.at(0).name, broken);
    } else {
      struct stat st;
      EXPECT_EQ(lstat(p.c_str(), &st), 0) << "the path addresses the file on disk";
    }
  }
  EXPECT_EQ(got, (std::set<std::string>{longName, latin1, latin1 + "-dir", broken, quoted}));
  expectCompactListingMatches(scanner, dir / "names");
  expectCompactListingMatches(scanner, dir / ("names/" + latin1 + "-dir"));
  expectCompactListingMatches(scanner, dir.path());
}

TEST(ScannerTest, CancelledScanKeepsItsPartialTreeAndSendsNoFinalPair) {
  TempDir dir;
  MakeDir(dir / "a");
  WriteFile(dir / "a/f", 100);
  MakeDir(dir / "a/gate");
  HeldScan held(dir.path());
  EXPECT_TRUE(held.scanner.IsDriveScanning(dir.path()));
  EXPECT_FALSE(held.scanner.IsDriveScanned(dir.path()));
  EXPECT_EQ(held.scanner.ScanningDrive(), dir.path());
  EXPECT_TRUE(held.scanner.GetFolderContents(dir.path()).ok())
      << "the growing tree answers listings";

  // Periodic snapshots while the walk is held.
  auto tick = held.s.observer->WaitFor([](const Event& e) { return e.name == "scan:progress"; });
  // A running scan names the place it has reached, whereas the final progress event carries an
  // empty currentPath.
  EXPECT_EQ(tick.args[0]["isComplete"], false);
  EXPECT_NE(tick.args[0]["currentPath"], "");

  // Cancelling has to come before the gate opens. The other way round, the walk could finish this
  // small tree first and the scan would end as complete.
  held.scanner.CancelScan();
  held.gate->Open();
  auto result = held.done.get();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), kScanCancelled);
  for (const auto& e : held.s.observer->events()) EXPECT_FALSE(IsFinalProgress(e));
  // A cancelled scan leaves its partial tree in the cache, so the root counts as scanned and its
  // folders can still be listed until InvalidateCache drops them.
  EXPECT_TRUE(held.scanner.IsDriveScanned(dir.path()));
  EXPECT_EQ(held.scanner.ScanningDrive(), "");
  EXPECT_TRUE(held.scanner.GetFolderContents(dir / "a").ok());

  held.scanner.CancelScan();  // nothing running: no effect
  held.scanner.InvalidateCache("/not/cached");
  EXPECT_TRUE(held.scanner.IsDriveScanned(dir.path()));
  held.scanner.InvalidateCache(dir.path());
  EXPECT_FALSE(held.scanner.IsDriveScanned(dir.path()));
  EXPECT_FALSE(held.scanner.GetFolderContents(dir.path()).ok());
}

TEST(ScannerTest, EndOfTheApplicationCancelsTheScan) {
  TempDir dir;
  MakeDir(dir / "gate");
  HeldScan held(dir.path());
  // The scan is stopped through the context it was given and not through the scanner, and it must
  // end with an error just as after CancelScan.
  held.s.ctx.life->Cancel();
  held.gate->Open();
  EXPECT_FALSE(held.done.get().ok());
}

// A superseded scan's late clean-up must leave the newer scan's cancel handle and marker alone,
// for another path and for the same path.
TEST(ScannerTest, SupersededScanLeavesTheNewScanAlone) {
  for (bool samePath : {false, true}) {
    SCOPED_TRACE(samePath ? "same path" : "other path");
    TempDir a, b;
    MakeDir(a / "gate");
    MakeDir(b / "gate");
    const std::string pathA = a.path(), pathB = samePath ? a.path() : b.path();
    auto gate = std::make_shared<testing::WalkGate>("gate");
    // A held walk keeps its pool thread blocked. With both scans held at once, a pool of two would
    // leave no thread free, so four are used.
    Scanner scanner(gate, std::make_shared<WalkPool>(4));
    Scan s;
    auto first = std::async(std::launch::async, [&] { return scanner.ScanDrive(s.ctx, pathA); });
    // Waiting here fixes the order: the first scan is known to be walking before the second starts
    // and supersedes it.
    gate->WaitUntilHeld(1);
    Scan s2;
    auto second = std::async(std::launch::async, [&] { return scanner.ScanDrive(s2.ctx, pathB); });
    gate->WaitUntilHeld(2);
    EXPECT_EQ(scanner.ScanningDrive(), pathB);
    // With the same path these questions would be answered for the new scan, so they only make
    // sense when the two paths differ.
    if (!samePath) {
      EXPECT_FALSE(scanner.IsDriveScanning(pathA));
      EXPECT_TRUE(scanner.IsDriveScanned(pathA)) << "the cancelled scan's partial tree stays";
      EXPECT_FALSE(scanner.IsDriveScanned(pathB));
    }

    // The old scan unwinds and cleans up while the new one is still held.
    gate->Release(1);
    // Returning from get() means the old scan has finished its clean-up, so the checks below see
    // the state after it and cannot pass merely by being early.
    auto old = first.get();
    ASSERT_FALSE(old.ok());
    EXPECT_EQ(old.error(), kScanCancelled);
    EXPECT_TRUE(scanner.IsDriveScanning(pathB));
    EXPECT_EQ(scanner.ScanningDrive(), pathB);
    EXPECT_FALSE(scanner.IsDriveScanned(pathB));

    // CancelScan still reaches the new scan.
    scanner.CancelScan();
    gate->Release(2);
    auto r = second.get();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(scanner.ScanningDrive(), "");
    EXPECT_TRUE(scanner.IsDriveScanned(pathB));
    for (const auto& e : s2.observer->events()) EXPECT_FALSE(IsFinalProgress(e));
  }
}

// Two scans of one path: the older one is held just before it offers its tree to the cache
// while the newer one stores its own and finishes. The older scan, cancelled by then, must not
// put its empty tree over the newer one's.
TEST(ScannerTest, OvertakenScanNeverReplacesTheNewerTree) {
  TempDir dir;
  MakeDir(dir / "sub");
  WriteFile(dir / "sub/f", 4096);
  WriteFile(dir / "g", 8192);
  Scanner scanner(nullptr, std::make_shared<WalkPool>(2));
  std::mutex mu;
  std::condition_variable cv;
  int arrived = 0;
  bool released = false;
  // The hook runs in both scans, but only the first to arrive waits. Waiting on the condition
  // variable gives up the mutex, which lets the newer scan enter the hook, raise the count to 2
  // and pass straight through.
  scanner.setCacheStoreHookForTest([&](const std::string&) {
    std::unique_lock lock(mu);
    if (++arrived == 1) {
      cv.notify_all();
      cv.wait(lock, [&] { return released; });  // only the first scan is held
    }
  });
  Scan older, newer;
  auto first =
      std::async(std::launch::async, [&] { return scanner.ScanDrive(older.ctx, dir.path()); });
  {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return arrived == 1; });
  }
  // The older scan is known to be inside the hook by now, so this one starts later, cancels it,
  // and stores its tree while the other still waits.
  ASSERT_TRUE(scanner.ScanDrive(newer.ctx, dir.path()).ok());
  {
    std::lock_guard lock(mu);
    released = true;
  }
  cv.notify_all();
  EXPECT_FALSE(first.get().ok());

  EXPECT_TRUE(scanner.IsDriveScanned(dir.path()));
  auto listing = scanner.GetFolderContents(dir.path());
  ASSERT_TRUE(listing.ok());
  // The older scan's empty tree would give 0 here, so these counts tell which of the two trees is
  // in the cache.
  EXPECT_EQ(listing->folderCount, 1);
  EXPECT_EQ(listing->fileCount, 1);
  EXPECT_EQ(listing->totalSize, testing::Du(dir.path()));
  EXPECT_TRUE(scanner.GetFolderContents(dir.path() + "/sub").ok());

  // Dropped and scanned again: still only a newer scan replaces the tree.
  scanner.InvalidateCache(dir.path());
  EXPECT_FALSE(scanner.IsDriveScanned(dir.path()));
  // The hook is still installed, but the count is already past 1, so this scan is not held.
  ASSERT_TRUE(scanner.ScanDrive(newer.ctx, dir.path()).ok());
  EXPECT_EQ(scanner.GetFolderContents(dir.path())->fileCount, 1);
}

TEST(ScannerTest, NewScanReplacesTheCachedTree) {
  TempDir dir;
  WriteFile(dir / "f", 100);
  Scanner scanner;
  Scan s;
  ASSERT_TRUE(scanner.ScanDrive(s.ctx, dir.path()).ok());
  WriteFile(dir / "g", 100);
  ASSERT_TRUE(scanner.ScanDrive(s.ctx, dir.path()).ok());
  EXPECT_EQ(scanner.GetFolderContents(dir.path())->fileCount, 2);
}

TEST(ScannerTest, RootsAreCleanedOnceForTheKeyTheRecordsAndTheLookups) {
  TempDir dir;
  MakeDir(dir / "sub");
  WriteFile(dir / "sub/f", 100);
  // Cleaning drops the "." component, lets ".." cancel "sub" and removes the trailing slashes,
  // which leaves exactly dir.path(). The paths of the entries are built from that cleaned root
  // too, so they can be used in queries as they stand.
  const std::string messy = dir.path() + "/./sub/..//";
  Scanner scanner(nullptr, std::make_shared<WalkPool>(2));
  Scan s;
  ASSERT_TRUE(scanner.ScanDrive(s.ctx, messy).ok());
  auto events = s.observer->events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].args[0]["drivePath"], dir.path());
  const auto& listing = events[1].args[0];
  EXPECT_EQ(listing["path"], dir.path());
  ASSERT_EQ(listing["entries"].size(), 1u);
  const std::string sub = listing["entries"][0]["path"];
  EXPECT_EQ(sub, dir / "sub");
  EXPECT_TRUE(scanner.GetFolderContents(sub).ok());
  EXPECT_TRUE(scanner.IsDriveScanned(dir.path()));
  EXPECT_FALSE(scanner.IsDriveScanned(messy)) << "queries are exact";
}

TEST(ScannerTest, RootsThatAreNotFoldersAreRefused) {
  TempDir dir;
  WriteFile(dir / "file", 10);
  Scanner scanner(nullptr, std::make_shared<WalkPool>(2));
  // The slash operator binds more tightly than +, so the path is joined before it becomes part of
  // the message. The last text is the system's own wording for a missing file.
  struct {
    std::string root;
    std::string error;
  } cases[] = {
      {"", "no folder given to scan"},
      {dir / "file", "cannot scan " + dir / "file" + ": not a folder"},
      {dir / "missing", "cannot scan " + dir / "missing" + ": No such file or directory"},
  };
  for (const auto& k : cases) {
    Scan s;
    auto r = scanner.ScanDrive(s.ctx, k.root);
    ASSERT_FALSE(r.ok()) << k.root;
    EXPECT_EQ(r.error(), k.error);
    // A refused root leaves no trace: no events, no cached tree and no marker of a running scan.
    EXPECT_TRUE(s.observer->events().empty()) << k.root;
    EXPECT_FALSE(scanner.IsDriveScanned(k.root)) << k.root;
    EXPECT_FALSE(scanner.IsDriveScanning(k.root)) << k.root;
    EXPECT_EQ(scanner.ScanningDrive(), "");
  }
  // ScanningDrive answers "" when idle, so merely comparing the path with it would report the
  // empty path as being scanned.
  EXPECT_FALSE(scanner.IsDriveScanning("")) << "no scan runs, and \"\" is never one";
}

TEST(ScannerTest, ListingsOfACancelledScanSayTheyArePartial) {
  TempDir dir;
  MakeDir(dir / "a");
  MakeDir(dir / "a/gate");
  HeldScan held(dir.path());
  auto tick = held.s.observer->WaitFor([](const Event& e) { return e.name == "scan:contents"; });
  EXPECT_EQ(tick.args[0]["isPartial"], true);
  held.scanner.CancelScan();
  held.gate->Open();
  ASSERT_FALSE(held.done.get().ok());
  for (const std::string& path : {dir.path(), dir / "a"}) {
    auto listing = held.scanner.GetFolderContents(path);
    ASSERT_TRUE(listing.ok());
    EXPECT_EQ(ParseJson(ToJson(*listing))["isPartial"], true) << path;
    auto json = held.scanner.GetFolderContentsJson(path);
    ASSERT_TRUE(json.ok());
    EXPECT_EQ(ParseJson(*json)["isPartial"], true) << path;
    expectCompactListingMatches(held.scanner, path);
  }

  // Scanned again to its end: complete.
  Scan s2;
  // The gate was opened above and no longer holds the walk, so this scan can run to its end on the
  // test's own thread. Its complete tree replaces the partial one, and the mark goes from every
  // form of the listing.
  ASSERT_TRUE(held.scanner.ScanDrive(s2.ctx, dir.path()).ok());
  EXPECT_EQ(s2.observer->events().back().args[0]["isPartial"], false);
  EXPECT_EQ(ParseJson(ToJson(*held.scanner.GetFolderContents(dir.path())))["isPartial"], false);
  EXPECT_EQ(ParseJson(*held.scanner.GetFolderContentsJson(dir / "a"))["isPartial"], false);
}

// Root reads every folder whatever its mode; this takes that power from the calling thread and
// the threads it starts, so a folder of mode 000 is as unreadable as it is to a user.
void dropFolderOverrides() {
  // Version 3 of the interface spreads the capabilities over two 32-bit words, hence the array of
  // two. A process id of 0 means the calling thread, so the rest of the test program keeps its
  // rights.
  __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (syscall(SYS_capget, &head, data) != 0) return;
  for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
    // Dividing picks the word and the remainder picks the bit. CAP_DAC_OVERRIDE is 1 and
    // CAP_DAC_READ_SEARCH is 2, so bits 1 and 2 of the first word are cleared.
    data[cap / 32].effective &= ~(1u << (cap % 32));
  }
  syscall(SYS_capset, &head, data);
}

TEST(ScannerTest, UnreadableFoldersAreMarkedAndCounted) {
  TempDir dir;
  MakeDir(dir / "empty");
  MakeDir(dir / "locked");
  WriteFile(dir / "locked/f", 5000);
  MakeDir(dir / "open");
  MakeDir(dir / "open/locked");
  chmod((dir / "locked").c_str(), 0);
  chmod((dir / "open/locked").c_str(), 0);
  Scan s;
  bool blocked = false;
  std::optional<Result<FolderContents>> top, inner;
  // The rights are dropped on a thread of its own so that the test's main thread keeps them. The
  // scanner and its pool are created after the drop, because new threads inherit the rights of the
  // thread that starts them.
  std::thread([&] {
    dropFolderOverrides();
    int fd = open((dir / "locked").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Opening the folder directly shows whether the mode really blocks reading here. If it does
    // not, nothing is scanned and the test is skipped further down.
    blocked = fd < 0;
    if (fd >= 0) close(fd);
    if (!blocked) return;
    Scanner scanner(nullptr, std::make_shared<WalkPool>(2));
    ASSERT_TRUE(scanner.ScanDrive(s.ctx, dir.path()).ok());
    top = scanner.GetFolderContents(dir.path());
    inner = scanner.GetFolderContents(dir / "open");
    expectCompactListingMatches(scanner, dir.path());
    expectCompactListingMatches(scanner, dir / "open");
  }).join();
  // The modes are restored before the skip, which returns from the test, so that the temporary
  // folder can be cleaned up either way.
  chmod((dir / "locked").c_str(), 0755);
  chmod((dir / "open/locked").c_str(), 0755);
  if (!blocked) GTEST_SKIP() << "folders of mode 000 can be read here";

  auto events = s.observer->events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].args[0]["unreadableFolders"], 2);
  std::map<std::string, bool> marked;
  // The flag is read with a default of false, so an entry that leaves it out counts as readable.
  // "open" is not marked although it holds a locked folder: the mark belongs to the folder that
  // could not be read, not to its parents.
  for (const auto& e : events[1].args[0]["entries"])
    marked[e["name"]] = e.value("isUnreadable", false);
  EXPECT_EQ(marked,
            (std::map<std::string, bool>{{"empty", false}, {"locked", true}, {"open", false}}));
  // An ASSERT that fails inside the thread's lambda ends only the lambda, so the results may be
  // unset here and are checked before use.
  ASSERT_TRUE(top && top->ok() && inner && inner->ok());
  const auto topJson = ParseJson(ToJson(**top));
  for (const auto& e : topJson["entries"]) {
    EXPECT_EQ(e.value("isUnreadable", false), e["name"] == "locked") << e["name"];
  }
  auto innerEntries = ParseJson(ToJson(**inner))["entries"];
  ASSERT_EQ(innerEntries.size(), 1u);
  EXPECT_EQ(innerEntries[0]["isUnreadable"], true);
}

TEST(ScannerTest, AListingThatHasNotChangedIsNotSentAgain) {
  TempDir dir;
  MakeDir(dir / "a");
  MakeDir(dir / "a/gate");
  HeldScan held(dir.path());
  // Held: the tree stands still, so at most the first listing after this point differs from
  // what was sent before.
  const size_t before = held.s.observer->events().size();
  size_t visited = 0;
  int ticks = 0;
  // The predicate skips the events sent before this point and then waits for four more progress
  // events. That gives the scanner several chances to repeat an unchanged listing, so finding one
  // at most below means something.
  held.s.observer->WaitFor([&](const Event& e) {
    if (visited++ >= before && e.name == "scan:progress") ++ticks;
    return ticks >= 4;
  });
  auto events = held.s.observer->events();
  auto listings = std::count_if(events.begin() + static_cast<long>(before), events.end(),
                                [](const Event& e) { return e.name == "scan:contents"; });
  EXPECT_LE(listings, 1);
  held.gate->Open();
  ASSERT_TRUE(held.done.get().ok());
  EXPECT_EQ(held.s.observer->events().back().name, "scan:contents")
      << "the final listing always goes";
}

}  // namespace
}  // namespace orvane

namespace orvane {
namespace {

// However many threads the pool has, no folder has more than kMaxChildWalks subfolder walks
// at once. Each walk of a/s0 to a/s39 meets the policy for its own "hold" entry and waits there
// until either more than a share of them are inside (the limit broken) or the walk of b/zz has
// begun: b's walk queues zz only once a full share is inside, so a free thread passed over
// the full folder to take it.
class CountingPolicy : public ProtectionPolicy {
 public:
  // The order of the tests matters: a path ending in "/zz/hold" also ends in "/hold", so it has to
  // be caught first or it would wait with the others. The answer is false in each case, so no
  // folder is skipped, and the members are mutable because the method is const.
  bool IsProtected(std::string_view path) const override {
    std::unique_lock lock(mu_);
    if (path.ends_with("/b/zz")) {
      cv_.wait(lock, [&] { return inside_ >= kMaxChildWalks; });
    } else if (path.ends_with("/zz/hold")) {
      passedOver_ = true;
    } else if (path.ends_with("/hold")) {
      most_ = std::max(most_, ++inside_);
      cv_.notify_all();
      // The second condition is the way out when the limit is broken: the walks go on and the test
      // fails on the count instead of hanging. Waiting takes the mutex again before returning, so
      // the decrement below is guarded.
      cv_.wait(lock, [&] { return passedOver_ || most_ > kMaxChildWalks; });
      --inside_;
    }
    cv_.notify_all();
    return false;
  }
  int most() const {
    std::lock_guard lock(mu_);
    return most_;
  }

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  mutable int inside_ = 0, most_ = 0;
  mutable bool passedOver_ = false;
};

TEST(ScannerTest, AFolderNeverHasMoreThanItsShareOfWalks) {
  TempDir dir;
  // This must be larger than kMaxChildWalks. With fewer subfolders a full share could never be
  // inside, so the walk of b would wait for it while the walks in a wait for b, and the scan would
  // not end.
  constexpr int kSubfolders = 40;
  MakeDir(dir / "a");
  for (int i = 0; i < kSubfolders; ++i) {
    MakeDir(dir / ("a/s" + std::to_string(i)));
    MakeDir(dir / ("a/s" + std::to_string(i) + "/hold"));
  }
  for (const char* d : {"b", "b/zz", "b/zz/hold"}) MakeDir(dir / d);
  auto policy = std::make_shared<CountingPolicy>();
  // Three times the share leaves threads free once a's share is blocked. One of them is needed for
  // b and one for b/zz, and the rest could exceed the limit if it were not kept.
  Scanner scanner(policy, std::make_shared<WalkPool>(3 * kMaxChildWalks));
  Scan s;
  ASSERT_TRUE(scanner.ScanDrive(s.ctx, dir.path()).ok());
  // Equality checks both sides: the folder did get its full share of walks at once, and not one
  // more.
  EXPECT_EQ(policy->most(), kMaxChildWalks);
}

}  // namespace
}  // namespace orvane
