/*
 * Checks path handling that works on the text alone, without asking the file system. CleanPath and
 * BaseName accept any string, while CheckedPath::Check either refuses its input with a reason or
 * yields an absolute, clean path whose parent and name can be taken.
 */
#include "base/path.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(PathTest, PathsAreCleanedLexically) {
  // The base comes from the input as given, not from its clean form: "/.." cleans to "/" but has
  // the base "..". A ".." at the root is dropped, while a relative path keeps those it cannot
  // cancel, so "a/../../b" becomes "../b".
  struct {
    const char* in;
    const char* clean;
    const char* base;
  } cases[] = {
      {"/", "/", "/"},          {"", ".", "."},
      {"//a//b/", "/a/b", "b"}, {"/a/./b/../c", "/a/c", "c"},
      {"/..", "/", ".."},       {"a/../../b", "../b", "b"},
      {"///", "/", "/"},        {"/Volumes/Backup/", "/Volumes/Backup", "Backup"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CleanPath(c.in), c.clean) << c.in;
    EXPECT_EQ(BaseName(c.in), c.base) << c.in;
  }
}

// A path from the page is checked once, and what passes is the clean form the checks below
// compare with; what fails says why.
TEST(PathTest, CheckedPathsAreAbsoluteCleanAndWhole) {
  struct {
    // A std::string with an explicit length, because a C string would stop at the NUL byte that
    // one case needs.
    std::string in;
    const char* clean;  // nullptr: refused with `error`
    const char* error;
    const char* parent;
    const char* name;
  } cases[] = {
      {"/", "/", "", "/", "/"},
      {"/home//ana/./x/", "/home/ana/x", "", "/home/ana", "x"},
      {"/a/b/../c", "/a/c", "", "/a", "c"},
      {"/..", "/", "", "/", "/"},
      {"/top", "/top", "", "/", "top"},
      {"", nullptr, "no path given"},
      {"relative/x", nullptr, "not an absolute path: relative/x"},
      {"./x", nullptr, "not an absolute path: ./x"},
      {std::string("/a\0/b", 5), nullptr, "the path holds a NUL byte"},
  };
  for (const auto& c : cases) {
    auto checked = CheckedPath::Check(c.in);
    if (!c.clean) {
      ASSERT_FALSE(checked) << c.in;
      EXPECT_EQ(checked.error(), c.error);
      // Refused rows leave parent and name null, so they must not reach the checks below.
      continue;
    }
    ASSERT_TRUE(checked) << c.in << ": " << checked.error();
    EXPECT_EQ(checked->str(), c.clean);
    // The root is its own parent, so walking upwards has to stop on IsRoot().
    EXPECT_EQ(checked->Parent().str(), c.parent) << c.in;
    EXPECT_EQ(checked->Name(), c.name) << c.in;
    EXPECT_EQ(checked->IsRoot(), std::string(c.clean) == "/");
  }
}

}  // namespace
}  // namespace orvane
