// The figures against the real du on a real ext4 volume: hard links in one folder, across
// folders and three deep, sparse files with and without data, allocated but unwritten files, a
// folder of thousands of entries, symbolic links and a second volume mounted inside. Every
// folder's size on disk and apparent size must equal `du -sx` of it, scan after scan, and the
// exports ncdu and gdu write of the same tree must open with the same totals.
//
// Mounting needs a private mount namespace: the outer test starts this test program again under
// `unshare -m` and runs the inner one there.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/child_process.h"
#include "base/json_text.h"
#include "scan/scan_import.h"
#include "scan/tree.h"
#include "support/du.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

constexpr const char* kInsideNamespace = "ORVANE_INSIDE_MOUNT_NAMESPACE";
namespace fs = std::filesystem;

int Shell(const std::string& command) { return std::system(command.c_str()); }

TEST(TrueSizes, EveryFolderEqualsDuOnExt4) {
  if (testing::ChildProcess probe({"unshare", "-m", "true"}); probe.Wait() != 0)
    GTEST_SKIP() << "no private mount namespace here (unshare -m needs privileges)";
  if (Shell("command -v mkfs.ext4 >/dev/null") != 0) GTEST_SKIP() << "mkfs.ext4 is missing";
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  testing::ChildProcess inner({"unshare", "-m", "--propagation", "private", self,
                               "--gtest_filter=TrueSizesInsideNamespace.*"},
                              {std::string(kInsideNamespace) + "=1"});
  int status = inner.Wait();
  std::string out = inner.ReadAll(1);
  ASSERT_TRUE(WIFEXITED(status)) << out;
  EXPECT_EQ(WEXITSTATUS(status), 0) << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

class TrueSizesInsideNamespace : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv(kInsideNamespace)) GTEST_SKIP() << "runs inside the test above's namespace";
    const std::string image = dir / "volume.img";
    mnt = dir / "mnt";
    fs::create_directory(mnt);
    ASSERT_EQ(Shell("truncate -s 128M " + image + " && mkfs.ext4 -q -F " + image +
                    " && mount -o loop " + image + " " + mnt),
              0);
    vol = mnt + "/vol";
    const std::string q = testing::ShellQuote(vol);
    // Data through dd so every file has real blocks; sparse and allocated files by their tools.
    ASSERT_EQ(Shell("set -e; cd " + testing::ShellQuote(mnt) + "; mkdir -p vol; cd vol;"
                    "mkdir -p same x y three/sub/deeper many inner 'odd name';"
                    "dd if=/dev/urandom of=same/song bs=1k count=50 status=none;"
                    "ln same/song same/song-again;"
                    "dd if=/dev/urandom of=x/film bs=1k count=300 status=none; ln x/film y/film;"
                    "dd if=/dev/urandom of=three/a bs=1k count=20 status=none;"
                    "ln three/a three/sub/b; ln three/a three/sub/deeper/c;"
                    "truncate -s 20G empty.img;"
                    "truncate -s 1G some-data.img;"
                    "dd if=/dev/urandom of=some-data.img bs=4k count=3 conv=notrunc status=none;"
                    "fallocate -l 1M allocated.bin;"
                    "for i in $(seq 1 3000); do printf 'abc' > many/f$i; done;"
                    "printf tiny > 'odd name/t'; ln -s x/film link-to-film; ln -s x dir-link;"
                    "mount -t tmpfs none inner; dd if=/dev/zero of=inner/hidden bs=1k "
                    "count=500 status=none"),
              0);
    app = App::NewApp();
  }
  void TearDown() override {
    if (!mnt.empty()) Shell("umount " + vol + "/inner 2>/dev/null; umount " + mnt);
  }

  // Every folder of the volume, the volume's own folder first (other volumes left out).
  std::vector<std::string> Folders() const {
    std::vector<std::string> out{vol};
    for (const auto& e : fs::recursive_directory_iterator(vol)) {
      if (!e.is_directory() || e.is_symlink()) continue;
      if (e.path() == vol + "/inner") continue;  // another volume: never entered
      out.push_back(e.path().string());
    }
    return out;
  }

  nlohmann::json Listing(const std::string& path) {
    auto listing = app->GetFolderContents(path);
    EXPECT_TRUE(listing.ok()) << path;
    return listing.ok() ? ParseJson(listing->text) : nlohmann::json();
  }

  testing::TempDir dir;
  std::string mnt, vol;
  std::shared_ptr<App> app;
};

TEST_F(TrueSizesInsideNamespace, FoldersEqualDuScanAfterScanAndInTheExports) {
  std::vector<std::string> firstRound;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("scan " + std::to_string(round + 1));
    if (round) ASSERT_TRUE(app->RescanDrive(vol).ok());
    else ASSERT_TRUE(app->ScanFolder(vol).ok());
    app->WaitForBackgroundScans();
    std::vector<std::string> texts;
    for (const std::string& folder : Folders()) {
      SCOPED_TRACE(folder);
      auto listing = Listing(folder);
      EXPECT_EQ(listing["totalSize"], testing::Du(folder));
      EXPECT_EQ(listing["totalApparentSize"], testing::Du(folder, true));
      texts.push_back(listing.dump());
    }
    if (round == 0) firstRound = texts;
    EXPECT_EQ(texts, firstRound) << "the same tree gives the same listings";
  }

  // Marks: links, the other volume, and the empty sparse file counted at nothing.
  auto top = Listing(vol);
  std::map<std::string, nlohmann::json> entries;
  for (const auto& e : top["entries"]) entries[e["name"]] = e;
  EXPECT_EQ(entries.at("inner")["isOtherVolume"], true);
  EXPECT_EQ(entries.at("inner")["size"], 0);
  EXPECT_EQ(entries.at("empty.img")["size"], 0);
  EXPECT_EQ(entries.at("empty.img")["apparentSize"], uint64_t{20} << 30);
  EXPECT_FALSE(entries.contains("link-to-film"));
  EXPECT_EQ(Listing(vol + "/three/sub")["entries"][0]["linkCount"], 3);

  // "Largest files" names the film once, though it has two names.
  auto largest = app->GetLargest(vol, "", false);
  ASSERT_TRUE(largest.ok());
  int films = 0;
  const auto answer = ParseJson(largest->text);
  for (const auto& f : answer["files"])
    films += f["name"].get<std::string>() == "film" ? 1 : 0;
  EXPECT_EQ(films, 1) << largest->text;

  // The peers' exports of the same volume open with the same figures.
  for (const char* tool : {"ncdu", "gdu"}) {
    SCOPED_TRACE(tool);
    if (Shell(std::string("command -v ") + tool + " >/dev/null") != 0) continue;
    const std::string file = dir / (std::string(tool) + ".json");
    const std::string cmd = std::string(tool) == "ncdu"
                                ? "ncdu -x -o " + file + " " + vol + " 2>/dev/null"
                                : "gdu --no-progress -x -o " + file + " " + vol + " >/dev/null 2>&1";
    ASSERT_EQ(Shell(cmd), 0);
    auto imported = ImportScanFile(file);
    ASSERT_TRUE(imported.ok()) << imported.error();
    const Tree& tree = *imported->tree;
    if (std::string(tool) == "ncdu") {
      for (const std::string& folder : Folders()) {
        SCOPED_TRACE(folder);
        const NodeId id = tree.find(folder);
        ASSERT_NE(id, kNoNode);
        EXPECT_EQ(tree.node(id).sizes().disk, testing::Du(folder));
        // ncdu lists symbolic links as entries of their own, with their length.
        EXPECT_EQ(tree.node(id).sizes().apparent, testing::Du(folder, true, true));
      }
    } else {
      // gdu writes no folder's own size and marks only the later links of a file, so its
      // figures cannot be du's; the file opens, with the entries it names.
      EXPECT_NE(tree.find(vol + "/x/film"), kNoNode);
      EXPECT_NE(tree.find(vol + "/many/f3000"), kNoNode);
    }
  }

  // Our own export, read back, says the same as the scan.
  const std::string ours = dir / "ours.json";
  ASSERT_TRUE(app->SaveScan(vol, ours).ok());
  {
    auto back = ImportScanFile(ours);
    ASSERT_TRUE(back.ok()) << back.error();
    for (const std::string& folder : Folders()) {
      SCOPED_TRACE(folder);
      const NodeId id = back->tree->find(folder);
      ASSERT_NE(id, kNoNode);
      EXPECT_EQ(back->tree->node(id).sizes().disk, testing::Du(folder));
      EXPECT_EQ(back->tree->node(id).sizes().apparent, testing::Du(folder, true));
    }
  }
}

}  // namespace
}  // namespace orvane
