// The kept-scan store on real folders: what it writes (the export in zstd, 0600 in a 0700
// folder, read back as the same tree and by zstdcat and ncdu), what its listing shows without
// decompressing, the limits, forgetting, and files and folders that someone else changed.
#include "history/kept_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/mount_namespace.h"
#include "history/kept_folder.h"
#include "scan/export_fixtures.h"
#include "scan/tree.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using testing::ExpectSameTree;
using testing::ImportString;
using testing::TempDir;

// A small tree with the names an export must carry exactly: a quote, a backslash, a newline and
// bytes that are not UTF-8.
std::string ExportText(const std::string& root = "/srv/data", uint64_t extra = 0) {
  return "[1,1,{\"progname\":\"t\",\"progver\":\"1\",\"timestamp\":1700000000},\n"
         "[{\"name\":\"" +
         root +
         "\",\"mtime\":1700000000},\n"
         "{\"name\":\"a.txt\",\"asize\":" +
         std::to_string(100 + extra) +
         ",\"dsize\":4096,\"mtime\":1690000000},\n"
         "[{\"name\":\"sub\"},{\"name\":\"q\\\"uote\",\"asize\":7,\"dsize\":4096},"
         "{\"name\":\"back\\\\slash\\nline\",\"dsize\":8192},{\"name\":\"raw\xff\xfe\",\"dsize\":"
         "512}],\n"
         "[{\"name\":\"empty\",\"read_error\":true}]]]\n";
}

std::shared_ptr<Tree> MakeTree(const std::string& root = "/srv/data", uint64_t extra = 0) {
  auto scan = ImportString(ExportText(root, extra));
  EXPECT_TRUE(scan.ok()) << scan.error();
  return scan.ok() ? scan->tree : nullptr;
}

KeepDetails Details(int64_t at) {
  KeepDetails d;
  d.scanBegan = at - 5;
  d.scannedAt = at;
  d.volumeUsed = 123456789;
  d.rootIdentity = {42, 77};
  d.progver = "1.8.0";
  return d;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

int Shell(const std::string& command) { return std::system(command.c_str()); }

class KeptStoreTest : public ::testing::Test {
 protected:
  std::string folder() const { return dir.path() + "/share/orvane-brimlow/scans"; }
  TempDir dir;
  KeptStore store{folder()};
};

TEST(KeptFolder, FollowsTheDataFolderOfEachPlatform) {
  struct Case {
    KeptPlatform platform;
    const char* xdg;
    const char* home;
    const char* want;
  } cases[] = {
      {KeptPlatform::kLinux, "/data/u", "/home/u", "/data/u/orvane-brimlow/scans"},
      {KeptPlatform::kLinux, "/data/u/", "/home/u", "/data/u/orvane-brimlow/scans"},
      {KeptPlatform::kLinux, "", "/home/u", "/home/u/.local/share/orvane-brimlow/scans"},
      // A relative XDG_DATA_HOME is to be ignored.
      {KeptPlatform::kLinux, "rel/data", "/home/u", "/home/u/.local/share/orvane-brimlow/scans"},
      {KeptPlatform::kLinux, "", "", ""},
      {KeptPlatform::kLinux, "", "home/u", ""},
      {KeptPlatform::kMacos, "/data/u", "/Users/u",
       "/Users/u/Library/Application Support/Orvane Brimlow/scans"},
      {KeptPlatform::kMacos, "", "", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KeptScansFolderFor(c.platform, c.xdg, c.home), c.want) << c.xdg << " " << c.home;
}

TEST_F(KeptStoreTest, KeepsTheTreeForTheUserAloneAndReadsItBack) {
  ::umask(022);
  auto tree = MakeTree();
  auto kept = store.Keep(*tree, Details(1765375323));
  ASSERT_TRUE(kept.ok()) << kept.error();
  EXPECT_EQ(kept->id.substr(0, 17), "20251210T140203Z-");
  EXPECT_TRUE(KeptStore::ValidId(kept->id));
  EXPECT_EQ(kept->root, "/srv/data");
  EXPECT_EQ(kept->entries, 7u);
  EXPECT_EQ(kept->totalSize, tree->node(tree->root()).sizes().disk);
  EXPECT_EQ(kept->totalApparentSize, 107u);
  EXPECT_EQ(ModeOf(folder()), 0700u);
  EXPECT_EQ(ModeOf(dir.path() + "/share/orvane-brimlow"), 0700u);
  EXPECT_EQ(ModeOf(store.FileOf(kept->id)), 0600u);
  // Only the kept file: the temporary one was renamed.
  EXPECT_EQ(Names(folder()), std::vector<std::string>{kept->id + ".json.zst"});
  EXPECT_EQ(kept->fileBytes, fs::file_size(store.FileOf(kept->id)));

  auto listed = store.List("/srv/data");
  ASSERT_TRUE(listed.ok()) << listed.error();
  ASSERT_EQ(listed->size(), 1u);
  const KeptScan& s = listed->front();
  EXPECT_EQ(s.id, kept->id);
  EXPECT_EQ(s.scannedAt, 1765375323);
  EXPECT_EQ(s.entries, 7u);
  EXPECT_EQ(s.totalSize, kept->totalSize);
  EXPECT_EQ(s.volumeUsed, 123456789u);
  EXPECT_EQ(s.rootIdentity, (FileIdentity{42, 77}));
  EXPECT_EQ(s.fileBytes, kept->fileBytes);
  EXPECT_TRUE(store.List("/srv").value().empty());
  EXPECT_EQ(store.List("").value().size(), 1u);

  auto loaded = store.Load(kept->id);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  ExpectSameTree(*tree, *loaded->tree);
  EXPECT_EQ(loaded->info.rootPath, "/srv/data");
  EXPECT_EQ(loaded->info.scanTime, 1765375323);
  EXPECT_EQ(loaded->info.entries, 7u);
  // A second store on the same folder (the next run) sees the same.
  KeptStore again(folder());
  EXPECT_EQ(again.List("/srv/data").value().front().id, kept->id);
}

// Megabytes of export that compress to little: the reader must drain what zstd holds after the
// last compressed bytes were read.
TEST_F(KeptStoreTest, ALargeTreeThatCompressesWellReadsBackWhole) {
  std::string text = "[1,1,{},[{\"name\":\"/many\"}";
  for (int d = 0; d < 20; ++d) {
    text += ",[{\"name\":\"folder-" + std::to_string(d) + "\"}";
    for (int i = 0; i < 10000; ++i)
      text += ",{\"name\":\"the-same-long-file-name-" + std::to_string(i) + "\",\"dsize\":4096}";
    text += "]";
  }
  text += "]]";
  auto big = ImportString(text);
  ASSERT_TRUE(big.ok()) << big.error();
  auto kept = store.Keep(*big->tree, Details(100));
  ASSERT_TRUE(kept.ok()) << kept.error();
  EXPECT_EQ(kept->entries, 1u + 20 * 10001);
  EXPECT_LT(kept->fileBytes, text.size() / 10);
  auto loaded = store.Load(kept->id);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  ExpectSameTree(*big->tree, *loaded->tree);
}

TEST_F(KeptStoreTest, ZstdcatAndNcduReadAKeptScanAsTheExportItHolds) {
  if (Shell("command -v zstdcat >/dev/null && command -v ncdu >/dev/null") != 0)
    GTEST_SKIP() << "zstdcat or ncdu is missing";
  auto tree = MakeTree();
  auto kept = store.Keep(*tree, Details(1765375323));
  ASSERT_TRUE(kept.ok()) << kept.error();
  // The export on its own, as orvane-scan --export writes it.
  ExportInfo info;
  info.rootName = "/srv/data";
  info.progver = "1.8.0";
  info.timestamp = 1765375318;
  const std::string plain = dir.path() + "/plain.json";
  WriteAll(plain, testing::ExportToString(*tree, info));
  const std::string unpacked = dir.path() + "/unpacked.json";
  ASSERT_EQ(Shell("zstdcat '" + store.FileOf(kept->id) + "' > '" + unpacked + "'"), 0);
  EXPECT_EQ(ReadAll(unpacked), ReadAll(plain));
  // ncdu through the pipe and from the plain file write the same tree (their metadata lines
  // hold the time they ran).
  ASSERT_EQ(Shell("zstdcat '" + store.FileOf(kept->id) + "' | ncdu -f - -o '" + dir.path() +
                  "/from-kept.json' 2>/dev/null"),
            0);
  ASSERT_EQ(Shell("ncdu -f '" + plain + "' -o '" + dir.path() + "/from-plain.json' 2>/dev/null"),
            0);
  auto body = [](const std::string& text) { return text.substr(text.find('\n')); };
  const std::string fromKept = ReadAll(dir.path() + "/from-kept.json");
  ASSERT_NE(fromKept.find("raw\xff\xfe"), std::string::npos) << fromKept;
  EXPECT_EQ(body(fromKept), body(ReadAll(dir.path() + "/from-plain.json")));
}

TEST_F(KeptStoreTest, TheListingReadsOnlyTheHeader) {
  auto kept = store.Keep(*MakeTree(), Details(1765375323));
  ASSERT_TRUE(kept.ok()) << kept.error();
  const std::string file = store.FileOf(kept->id);
  std::string bytes = ReadAll(file);
  // Everything after the header's frame becomes zeros: the listing still answers, opening not.
  const uint32_t header = 8 + (uint8_t(bytes[4]) | uint8_t(bytes[5]) << 8);
  std::fill(bytes.begin() + header, bytes.end(), '\0');
  WriteAll(file, bytes);
  KeptStore fresh(folder());
  auto listed = fresh.List("/srv/data");
  ASSERT_TRUE(listed.ok()) << listed.error();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().entries, 7u);
  auto loaded = fresh.Load(kept->id);
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error().rfind("kept scan damaged: " + file + " at byte ", 0), 0u)
      << loaded.error();
}

TEST_F(KeptStoreTest, KeepsTenPerRootAndTheBytesLimitOldestFirst) {
  KeptStore small(folder(), KeptLimits{.perRoot = 3, .totalBytes = uint64_t{1} << 30});
  std::vector<std::string> ids;
  for (int i = 0; i < 5; ++i) {
    auto kept = small.Keep(*MakeTree("/a"), Details(1000 + i));
    ASSERT_TRUE(kept.ok()) << kept.error();
    ids.push_back(kept->id);
  }
  ASSERT_TRUE(small.Keep(*MakeTree("/b"), Details(10)).ok());
  auto a = small.List("/a").value();
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0].id, ids[4]);
  EXPECT_EQ(a[2].id, ids[2]);
  EXPECT_EQ(small.List("/b").value().size(), 1u);  // another root's count is its own

  // Bytes: room for about two files; the oldest go first, the one just kept always stays.
  const uint64_t one = a[0].fileBytes;
  KeptStore tight(folder(), KeptLimits{.perRoot = 10, .totalBytes = 2 * one + one / 2});
  auto newest = tight.Keep(*MakeTree("/c"), Details(2000));
  ASSERT_TRUE(newest.ok());
  auto all = tight.List().value();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].id, newest->id);
  EXPECT_EQ(all[1].id, ids[4]);
  KeptStore tiny(folder(), KeptLimits{.perRoot = 10, .totalBytes = 1});
  auto alone = tiny.Keep(*MakeTree("/d"), Details(3000));
  ASSERT_TRUE(alone.ok());
  ASSERT_EQ(tiny.List().value().size(), 1u);
  EXPECT_EQ(tiny.List().value()[0].id, alone->id);
}

TEST_F(KeptStoreTest, ForgetsOneOrAll) {
  auto first = store.Keep(*MakeTree("/a"), Details(100));
  auto second = store.Keep(*MakeTree("/b"), Details(200));
  ASSERT_TRUE(first.ok() && second.ok());
  ASSERT_TRUE(store.Forget(first->id).ok());
  EXPECT_EQ(store.List().value().size(), 1u);
  EXPECT_EQ(store.Forget(first->id).error(), kKeptScanNotFound);
  EXPECT_EQ(store.Load(first->id).error(), kKeptScanNotFound);
  for (const char* bad : {"", "../x", "a/b", "-rf", ".keep-x", "x.json.zst"})
    EXPECT_EQ(store.Forget(bad).error(), kKeptScanNotFound) << bad;
  WriteAll(folder() + "/unrelated.txt", "mine");
  ASSERT_TRUE(store.ForgetAll().ok());
  EXPECT_TRUE(store.List().value().empty());
  EXPECT_EQ(Names(folder()), std::vector<std::string>{"unrelated.txt"});
  // Nothing kept yet, no folder: an empty list, and nothing to forget.
  KeptStore none(dir.path() + "/nowhere/scans");
  EXPECT_TRUE(none.List().value().empty());
  EXPECT_TRUE(none.ForgetAll().ok());
  EXPECT_FALSE(fs::exists(dir.path() + "/nowhere"));
}

// Files changed after they were kept: each is refused with its name and an offset, and the
// store goes on with the others.
TEST_F(KeptStoreTest, RefusesChangedCutOrReplacedFilesNamingTheByte) {
  ASSERT_TRUE(store.Keep(*MakeTree(), Details(50)).ok());  // a good one beside them
  auto zstd = [&](const std::string& text) {
    const std::string in = dir.path() + "/in.json", out = dir.path() + "/out.zst";
    WriteAll(in, text);
    EXPECT_EQ(Shell("zstd -q -f '" + in + "' -o '" + out + "'"), 0);
    return ReadAll(out);
  };
  struct Case {
    const char* name;
    std::function<std::string(const std::string&, uint32_t)> change;
    const char* what;
  } cases[] = {
      {"cut in half",
       [](const std::string& b, uint32_t h) { return b.substr(0, h + (b.size() - h) / 2); },
       "zstd: the file ends inside a frame"},
      {"cut in the header", [](const std::string& b, uint32_t) { return b.substr(0, 20); },
       "header: a frame size"},
      {"a byte changed in the frame",
       [](std::string b, uint32_t) {
         b[b.size() - 10] ^= 0x55;
         return b;
       },
       "zstd: "},
      {"bytes appended", [](const std::string& b, uint32_t) { return b + "garbage!"; }, "zstd: "},
      {"the plain export in its place", [](const std::string&, uint32_t) { return ExportText(); },
       "header: not a kept scan"},
      {"another tree behind the header",
       [&](const std::string& b, uint32_t h) {
         return b.substr(0, h) + zstd(ExportText("/other"));
       },
       "header: says /srv/data with 7 entries, the export holds /other"},
      {"broken JSON in a sound frame",
       [&](const std::string& b, uint32_t h) {
         return b.substr(0, h) + zstd("[1,1,{},[{\"name\":\"/srv/data\"},{\"name\":\"x\",}]]");
       },
       "export: "},
      {"a header that is not JSON",
       [](std::string b, uint32_t) {
         b[8 + 27] = '#';
         return b;
       },
       "header: the header is not a JSON object"},
  };
  for (const Case& c : cases) {
    auto kept = store.Keep(*MakeTree(), Details(100));
    ASSERT_TRUE(kept.ok()) << kept.error();
    const std::string file = store.FileOf(kept->id);
    const std::string bytes = ReadAll(file);
    const uint32_t header = 8 + (uint8_t(bytes[4]) | uint8_t(bytes[5]) << 8);
    WriteAll(file, c.change(bytes, header));
    auto loaded = store.Load(kept->id);
    ASSERT_FALSE(loaded.ok()) << c.name;
    const std::string& e = loaded.error();
    EXPECT_EQ(e.rfind("kept scan damaged: " + file + " at byte ", 0), 0u) << c.name << ": " << e;
    EXPECT_NE(e.find(c.what), std::string::npos) << c.name << ": " << e;
    ASSERT_TRUE(store.Forget(kept->id).ok());
  }
  // The importer's offset counts bytes of the export as zstdcat prints it.
  auto kept = store.Keep(*MakeTree(), Details(100));
  const std::string file = store.FileOf(kept->id);
  const std::string bytes = ReadAll(file);
  const uint32_t header = 8 + (uint8_t(bytes[4]) | uint8_t(bytes[5]) << 8);
  const std::string broken = "[1,1,{},[{\"name\":\"/srv/data\"},{\"name\":\"x\",}]]";
  WriteAll(file, bytes.substr(0, header) + zstd(broken));
  EXPECT_NE(store.Load(kept->id).error().find(" at byte " + std::to_string(broken.find(",}") + 1) +
                                              ": export: "),
            std::string::npos)
      << store.Load(kept->id).error();
  // The good one still opens.
  auto all = store.List("/srv/data").value();
  ASSERT_FALSE(all.empty());
  EXPECT_TRUE(store.Load(all.back().id).ok()) << store.Load(all.back().id).error();
}

TEST_F(KeptStoreTest, FollowsNoSymbolicLinkInPlaceOfAFileOrTheFolder) {
  auto kept = store.Keep(*MakeTree(), Details(100));
  ASSERT_TRUE(kept.ok());
  // A file replaced by a link to a sound kept file elsewhere.
  const std::string elsewhere = dir.path() + "/elsewhere.json.zst";
  fs::rename(store.FileOf(kept->id), elsewhere);
  fs::create_symlink(elsewhere, store.FileOf(kept->id));
  auto loaded = store.Load(kept->id);
  ASSERT_FALSE(loaded.ok());
  EXPECT_NE(loaded.error().find("a symbolic link: not followed"), std::string::npos)
      << loaded.error();
  EXPECT_TRUE(store.List().value().empty());  // a link is no kept scan
  ASSERT_TRUE(store.ForgetAll().ok());        // removes the link, not what it points at
  EXPECT_TRUE(fs::exists(elsewhere));
  // A FIFO in a kept file's place is refused without waiting for a writer.
  ASSERT_EQ(::mkfifo(store.FileOf(kept->id).c_str(), 0600), 0);
  EXPECT_NE(store.Load(kept->id).error().find(": not a regular file"), std::string::npos);
  ASSERT_TRUE(store.ForgetAll().ok());

  // The folder replaced by a link to another folder: nothing is written there.
  const std::string other = dir.path() + "/other";
  fs::create_directory(other);
  fs::permissions(other, fs::perms::owner_all);
  fs::remove_all(folder());
  fs::create_directory_symlink(other, folder());
  auto refused = store.Keep(*MakeTree(), Details(200));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), folder() + " is a symbolic link: not followed");
  EXPECT_EQ(store.List().error(), refused.error());
  EXPECT_EQ(store.Load(kept->id).error(), refused.error());
  EXPECT_EQ(store.ForgetAll().error(), refused.error());
  EXPECT_TRUE(fs::is_empty(other));
}

TEST_F(KeptStoreTest, RefusesAFolderOthersMayWriteOrOwn) {
  fs::create_directories(folder());
  ::chmod(folder().c_str(), 0777);
  auto open = store.Keep(*MakeTree(), Details(100));
  ASSERT_FALSE(open.ok());
  EXPECT_EQ(open.error(), folder() + " may be written by others");
  EXPECT_TRUE(fs::is_empty(folder()));
  // Readable by others but ours: tightened, then used.
  ::chmod(folder().c_str(), 0755);
  ASSERT_TRUE(store.Keep(*MakeTree(), Details(100)).ok());
  EXPECT_EQ(ModeOf(folder()), 0700u);
  if (::geteuid() == 0) {
    // Another user's file in our folder is no kept scan of ours.
    auto kept = store.Keep(*MakeTree(), Details(150));
    ASSERT_TRUE(kept.ok());
    ASSERT_EQ(::chown(store.FileOf(kept->id).c_str(), 65534, 65534), 0);
    EXPECT_NE(store.Load(kept->id).error().find(": it belongs to another user"), std::string::npos);
    ASSERT_EQ(::chown(folder().c_str(), 65534, 65534), 0);
    auto theirs = store.Keep(*MakeTree(), Details(200));
    ASSERT_FALSE(theirs.ok());
    EXPECT_EQ(theirs.error(), folder() + " belongs to another user");
  }
}

// A write that fails leaves no half file: a full volume and a read-only one, as tmpfs mounted in
// a private mount namespace.
TEST(KeptStoreVolumes, AFailedWriteLeavesNothingBehind) {
  testing::RunInMountNamespace("KeptStoreVolumes.InsideNamespace");
}

TEST(KeptStoreVolumes, InsideNamespace) {
  if (!std::getenv(testing::kInsideNamespace)) GTEST_SKIP() << "runs inside its own namespace";
  TempDir dir;
  ASSERT_EQ(Shell("mount -t tmpfs -o size=64k none '" + dir.path() + "'"), 0);
  // Names that do not compress to nothing: about a megabyte of them.
  std::string text = "[1,1,{},[{\"name\":\"/big\"}";
  uint64_t x = 88172645463325252ull;
  for (int i = 0; i < 40000; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    text +=
        ",{\"name\":\"f" + std::to_string(x) + "\",\"dsize\":" + std::to_string(x % 100000) + "}";
  }
  text += "]]";
  auto big = ImportString(text);
  ASSERT_TRUE(big.ok()) << big.error();
  const std::string folder = dir.path() + "/orvane-brimlow/scans";
  KeptStore store(folder);
  auto full = store.Keep(*big->tree, Details(100));
  ASSERT_FALSE(full.ok());
  EXPECT_NE(full.error().find("No space left on device"), std::string::npos) << full.error();
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_TRUE(store.List().value().empty());
  // A small one fits; then the volume turns read-only and the next keep fails cleanly.
  ASSERT_TRUE(store.Keep(*MakeTree(), Details(100)).ok());
  ASSERT_EQ(Shell("mount -o remount,ro '" + dir.path() + "'"), 0);
  auto readOnly = store.Keep(*MakeTree(), Details(200));
  ASSERT_FALSE(readOnly.ok());
  EXPECT_NE(readOnly.error().find("Read-only file system"), std::string::npos) << readOnly.error();
  EXPECT_EQ(Names(folder).size(), 1u);
  EXPECT_EQ(store.List().value().size(), 1u);
  Shell("umount '" + dir.path() + "'");
}

}  // namespace
}  // namespace orvane
