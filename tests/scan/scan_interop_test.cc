// The export format against the real peers from Debian: ncdu and gdu write exports we import
// with the right totals, ncdu reads ours back with the same names and totals. Each test runs the
// tools as child processes and is skipped when a tool is not installed.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "base/utf8.h"
#include "export_fixtures.h"
#include "scan/scan_import.h"
#include "scan_fixtures.h"
#include "support/du.h"

extern char** environ;

namespace orvane {
namespace {

using testing::ExpectSameTree;
using testing::MakeDir;
using testing::TempDir;
using testing::WriteFile;

bool OnPath(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t i = 0; i <= dirs.size();) {
    size_t j = dirs.find(':', i);
    if (j == std::string::npos) j = dirs.size();
    if (access((dirs.substr(i, j - i) + "/" + tool).c_str(), X_OK) == 0) return true;
    i = j + 1;
  }
  return false;
}

// Runs argv with standard output into `outFile` (when given) and answers the exit status.
int RunTool(const std::vector<std::string>& argv, const std::string& outFile = "/dev/null") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> copy = argv;
  std::vector<char*> args;
  for (auto& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string OurScanProgram() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  std::string dir(self, static_cast<size_t>(n));
  return dir.substr(0, dir.rfind('/')) + "/orvane-scan";
}

bool IsUtf8(std::string_view s) {
  uint32_t cp;
  for (size_t i = 0; i < s.size();) {
    size_t len = DecodeUtf8(s, i, cp);
    if (!len) return false;
    i += len;
  }
  return true;
}

// What a folder must hold: what du says of it, and the names of its own entries. Beside it, what
// a gdu export says of it: gdu writes no folder's own size and marks only the later links of a
// file as links, so its files count once per link and its folders nothing of their own.
struct Expected {
  uint64_t total = 0;
  uint64_t filesPerLink = 0;
  std::vector<std::string> names;
};

uint64_t Walk(const std::string& path, std::map<std::string, Expected>& out) {
  Expected e;
  DIR* d = opendir(path.c_str());
  if (!d) return 0;
  while (dirent* ent = readdir(d)) {
    std::string name = ent->d_name;
    if (name == "." || name == "..") continue;
    std::string child = path + "/" + name;
    struct stat st;
    if (lstat(child.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
    e.names.push_back(name);
    e.filesPerLink += S_ISDIR(st.st_mode) ? Walk(child, out) : uint64_t(st.st_blocks) * 512;
  }
  closedir(d);
  std::sort(e.names.begin(), e.names.end());
  e.total = testing::Du(path);
  const uint64_t total = e.filesPerLink;
  out[path] = std::move(e);
  return total;
}

class InteropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fixture.path() + "/data";
    MakeDir(root);
    MakeDir(root + "/a");
    MakeDir(root + "/a/b");
    MakeDir(root + "/a/b/c");
    MakeDir(root + "/empty");
    MakeDir(root + "/with space \"and quote\"");
    WriteFile(root + "/a/one", 1);
    WriteFile(root + "/a/b/page", 4097);
    WriteFile(root + "/a/b/c/big", 1 << 20);
    WriteFile(root + "/zero", 0);
    WriteFile(root + "/back\\slash", 9000);
    WriteFile(root + "/with space \"and quote\"/caf\xc3\xa9", 70000);
    WriteFile(root + "/not-utf8-\xff\xfe", 3000);
    ASSERT_EQ(link((root + "/a/one").c_str(), (root + "/a/b/one-again").c_str()), 0);
    Walk(root, expected);
  }

  // Every folder's total is what du says (or the gdu file's), and (with `names`) every folder's
  // entries are what lstat says.
  void ExpectMatches(const Tree& tree, bool names, bool gduFigures = false) {
    for (const auto& [path, e] : expected) {
      if (!names && !IsUtf8(path)) continue;
      SCOPED_TRACE(path);
      NodeId id = tree.find(path);
      ASSERT_NE(id, kNoNode);
      const Node& n = tree.node(id);
      EXPECT_EQ(n.liveSize.load(), gduFigures ? e.filesPerLink : e.total);
      ASSERT_EQ(tree.childCount(n), e.names.size());
      if (!names) continue;
      for (uint32_t i = 0; i < e.names.size(); ++i)
        EXPECT_EQ(tree.name(tree.node(tree.firstChild(n) + i)), e.names[i]);
    }
  }

  TempDir fixture;
  std::string root;
  std::map<std::string, Expected> expected;
};

TEST_F(InteropTest, NcduExportImportsWithExactTotals) {
  if (!OnPath("ncdu")) GTEST_SKIP() << "ncdu is not installed";
  const std::string file = fixture.path() + "/ncdu.json";
  ASSERT_EQ(RunTool({"ncdu", "-o", file, root}), 0);
  auto imported = ImportScanFile(file);
  ASSERT_TRUE(imported.ok()) << imported.error();
  EXPECT_EQ(imported->info.rootPath, root);
  EXPECT_EQ(imported->info.progname, "ncdu");
  EXPECT_GT(imported->info.scanTime, 0);
  ExpectMatches(*imported->tree, true);
}

TEST_F(InteropTest, GduExportImportsWithExactTotals) {
  if (!OnPath("gdu")) GTEST_SKIP() << "gdu is not installed";
  const std::string file = fixture.path() + "/gdu.json";
  ASSERT_EQ(RunTool({"gdu", "--no-progress", "-o", file, root}), 0);
  auto imported = ImportScanFile(file);
  ASSERT_TRUE(imported.ok()) << imported.error();
  EXPECT_EQ(imported->info.rootPath, root);
  EXPECT_EQ(imported->info.progname, "gdu");
  // gdu writes names that are not UTF-8 with replacement characters: totals only for those.
  ExpectMatches(*imported->tree, false, true);
}

// orvane-scan --export, read by ncdu and written out again by it, says the same.
TEST_F(InteropTest, NcduReadsOurExport) {
  const std::string program = OurScanProgram();
  if (access(program.c_str(), X_OK) != 0) GTEST_SKIP() << "orvane-scan is not built";
  if (!OnPath("ncdu")) GTEST_SKIP() << "ncdu is not installed";
  const std::string ours = fixture.path() + "/ours.json";
  ASSERT_EQ(RunTool({program, "--export", ours, root}), 0);
  auto mine = ImportScanFile(ours);
  ASSERT_TRUE(mine.ok()) << mine.error();
  ExpectMatches(*mine->tree, true);

  const std::string again = fixture.path() + "/again.json";
  ASSERT_EQ(RunTool({"ncdu", "-e", "-f", ours, "-o", "-"}, again), 0);
  auto theirs = ImportScanFile(again);
  ASSERT_TRUE(theirs.ok()) << theirs.error();
  EXPECT_EQ(theirs->info.rootPath, root);
  ExpectSameTree(*mine->tree, *theirs->tree);
}

// The standard output form writes the same export; a folder that cannot be opened is refused.
TEST_F(InteropTest, ExportToStandardOutputAndRefusalOfUnreadableFolders) {
  const std::string program = OurScanProgram();
  if (access(program.c_str(), X_OK) != 0) GTEST_SKIP() << "orvane-scan is not built";
  const std::string out = fixture.path() + "/stdout.json";
  ASSERT_EQ(RunTool({program, "--export", "-", root}, out), 0);
  auto imported = ImportScanFile(out);
  ASSERT_TRUE(imported.ok()) << imported.error();
  ExpectMatches(*imported->tree, true);
  EXPECT_EQ(RunTool({program, "--export", fixture.path() + "/no/such/dir/x.json", root}), 1);
  // A folder that cannot be read is an error, not an export of an empty folder.
  const std::string unread = fixture.path() + "/unread.json";
  EXPECT_EQ(RunTool({program, "--export", unread, fixture.path() + "/missing"}), 1);
  EXPECT_EQ(RunTool({program, "--export", unread, root + "/zero"}), 1);
  EXPECT_NE(access(unread.c_str(), F_OK), 0);
}

}  // namespace
}  // namespace orvane
