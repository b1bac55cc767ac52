#include "base/path.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(PathTest, PathsAreCleanedLexically) {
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

}  // namespace
}  // namespace orvane
