// The fixed answers of the Linux build.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <climits>
#include <string>

#include "system/desktop_actions.h"
#include "system/executable_path.h"

namespace orvane {
namespace {

TEST(SystemQueriesTest, FixedAnswersOfThisPlatform) {
  // Asking repeatedly shows that the answers do not change between calls.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(GetPlatform(), "linux");
    EXPECT_TRUE(IsElevated());
  }
  EXPECT_EQ(GetParentPath("/Users/ana/Documents"), "/Users/ana");
  // An empty path has the parent ".", not another empty string.
  EXPECT_EQ(GetParentPath(""), ".");
}

TEST(SystemQueriesTest, ExecutablePathIsThisTestProgram) {
  auto exe = ExecutablePath();
  ASSERT_TRUE(exe.ok()) << exe.error();
  EXPECT_EQ(exe->front(), '/');
  // realpath needs room for PATH_MAX bytes, which is 4096 on Linux. It follows the link to the
  // absolute path expected here.
  char resolved[4096];
  ASSERT_NE(realpath("/proc/self/exe", resolved), nullptr);
  EXPECT_EQ(*exe, resolved);
}

}  // namespace
}  // namespace orvane
