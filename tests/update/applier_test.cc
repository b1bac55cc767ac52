/*
 * Checks the replacing of a program file on real files in a temporary folder. Given content that
 * matches its digest, ApplyExecutable writes it to a hidden ".new" file beside the target, renames
 * the target to ".old" and then the new file to the target's name. If that second rename fails, a
 * third puts the old program back. The fixture's rename function counts its calls and fails chosen
 * ones, so a test can stop the update at a given rename and see which files remain.
 */
#include "update/applier.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "https_test_server.h"

namespace orvane {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// access follows links, so a dangling link counts as absent.
bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

mode_t modeOf(const std::string& path) {
  // Zeroed, so a path that stat cannot read gives mode 0.
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

class UpdateApplierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old text and mode 0700 both differ from what an update leaves (0755), so a kept target
    // can be told from a replaced one.
    writeFile(target, "old program");
    ::chmod(target.c_str(), 0700);
  }

  // A rename that fails on the calls numbered in `failing` (1-based) and renames otherwise.
  RenameFn failingRename(std::vector<int> failing) {
    // The list is copied but the counter belongs to the fixture, so the count runs on across
    // calls. With {2} the first call renames, the second only returns an error and the third
    // renames again.
    return [this, failing](const std::string& from, const std::string& to) -> Result<void> {
      ++renames;
      for (int n : failing)
        if (n == renames) return Error{"injected failure " + std::to_string(n)};
      return renamePath(from, to);
    };
  }

  TempDir dir;
  // Members are initialised in the order declared: the paths need dir, and digest needs content.
  std::string target = dir / "analyzer";
  std::string newFile = dir / ".analyzer.new";
  std::string oldFile = dir / ".analyzer.old";
  std::string content = "new program";
  Digest digest = sha256Digest(content);
  int renames = 0;
};

TEST_F(UpdateApplierTest, ReplacesTheTargetWithMode755AndLeavesNothingBehind) {
  // Leftovers of an earlier failed update: a ".new" with another mode, a stale ".old".
  writeFile(newFile, "half-written junk from last time");
  ::chmod(newFile.c_str(), 0600);
  writeFile(oldFile, "older program");

  ApplyResult r = ApplyExecutable(content, digest, target);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(readFile(target), content);
  EXPECT_EQ(modeOf(target), 0755u);
  EXPECT_FALSE(exists(newFile));
  EXPECT_FALSE(exists(oldFile));
}

TEST_F(UpdateApplierTest, WrongDigestTouchesNothing) {
  Digest wrong = sha256Digest("something else");
  ApplyResult r = ApplyExecutable(content, wrong, target);
  ASSERT_FALSE(r.ok());
  EXPECT_FALSE(r.rollbackFailed());
  EXPECT_NE(r.error().find("checksum"), std::string::npos) << r.error();
  EXPECT_EQ(readFile(target), "old program");
  EXPECT_EQ(modeOf(target), 0700u);
  EXPECT_FALSE(exists(newFile));
  EXPECT_FALSE(exists(oldFile));
  // A digest of the wrong length or none at all never passes either.
  EXPECT_FALSE(ApplyExecutable(content, Digest(digest.begin(), digest.end() - 1), target).ok());
  EXPECT_FALSE(ApplyExecutable(content, Digest{}, target).ok());
  EXPECT_EQ(renames, 0);
}

TEST_F(UpdateApplierTest, ResolvesSymbolicLinksToTheRealFile) {
  std::string link = dir / "link-to-analyzer";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  ApplyResult r = ApplyExecutable(content, digest, link);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(readFile(target), content);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  // The working names come from the resolved file, not from the link.
  EXPECT_FALSE(exists(dir / ".link-to-analyzer.new"));
}

TEST_F(UpdateApplierTest, MissingTargetFails) {
  ApplyResult r = ApplyExecutable(content, digest, dir / "absent");
  ASSERT_FALSE(r.ok());
  EXPECT_FALSE(r.rollbackFailed());
}

TEST_F(UpdateApplierTest, FailureToMoveTheOldFileAsideKeepsIt) {
  ApplyResult r = ApplyExecutable(content, digest, target, failingRename({1}));
  ASSERT_FALSE(r.ok());
  EXPECT_FALSE(r.rollbackFailed());
  EXPECT_EQ(r.error(), "injected failure 1");
  EXPECT_EQ(readFile(target), "old program");
  EXPECT_EQ(readFile(newFile), content);  // left for the next update to overwrite
}

TEST_F(UpdateApplierTest, FailureToPlaceTheNewFileRollsBack) {
  ApplyResult r = ApplyExecutable(content, digest, target, failingRename({2}));
  ASSERT_FALSE(r.ok());
  EXPECT_FALSE(r.rollbackFailed());
  EXPECT_EQ(r.error(), "injected failure 2");
  // Target to ".old", the failed placing, then ".old" back: three calls.
  EXPECT_EQ(renames, 3);
  EXPECT_EQ(readFile(target), "old program");
  EXPECT_EQ(modeOf(target), 0700u);
  EXPECT_FALSE(exists(oldFile));
}

TEST_F(UpdateApplierTest, FailedRollbackIsItsOwnErrorCarryingBoth) {
  ApplyResult r = ApplyExecutable(content, digest, target, failingRename({2, 3}));
  ASSERT_FALSE(r.ok());
  ASSERT_TRUE(r.rollbackFailed());
  // The first failure stays in error(); the failed way back is reported apart.
  EXPECT_EQ(r.error(), "injected failure 2");
  EXPECT_EQ(r.rollbackError(), "injected failure 3");
  // The old program waits under its ".old" name; nothing has the target's name.
  EXPECT_FALSE(exists(target));
  EXPECT_EQ(readFile(oldFile), "old program");
}

}  // namespace
}  // namespace orvane
