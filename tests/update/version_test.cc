#include "update/version.h"

#include <gtest/gtest.h>

#include <string>

namespace orvane {
namespace {

struct VersionCase {
  std::string published;
  int expected;  // compareVersions(published, "1.8.0")
};

class UpdateVersionTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(UpdateVersionTest, ComparesAgainstOurVersion) {
  const auto& c = GetParam();
  EXPECT_EQ(compareVersions(c.published, "1.8.0"), c.expected) << '"' << c.published << '"';
  // The order is the same read from the other side.
  EXPECT_EQ(compareVersions("1.8.0", c.published), -c.expected) << '"' << c.published << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Update, UpdateVersionTest,
    ::testing::Values(
        // Newer.
        VersionCase{"v1.9.0", 1}, VersionCase{"1.9", 1}, VersionCase{"1.9.0.0", 1},
        VersionCase{"1.9.0-beta", 1}, VersionCase{"1.10.0", 1}, VersionCase{"2", 1},
        VersionCase{"1.8.1", 1}, VersionCase{" 1.9", 1}, VersionCase{"+1.9", 1},
        VersionCase{"1.8.1rc1", 1}, VersionCase{"9223372036854775807.0.0", 1},
        // Equal: only three components count, and the text after the digits is ignored.
        VersionCase{"1.8", 0}, VersionCase{"1.8.0", 0}, VersionCase{"1.8.0.7", 0},
        VersionCase{"v1.8.0", 0}, VersionCase{"1.8.0-beta", 0}, VersionCase{"01.08.00", 0},
        VersionCase{"1.8.0.99999999999999999999", 0}, VersionCase{"\t1. 8.\n0", 0},
        // Older.
        VersionCase{"1.7.9", -1}, VersionCase{"", -1}, VersionCase{"V2.0.0", -1},
        VersionCase{"x.y.z", -1}, VersionCase{"vv1.9.0", -1}, VersionCase{"-1.9.0", -1},
        VersionCase{"1.-8.0", -1}, VersionCase{"1..8", -1}, VersionCase{".1.8.0", -1},
        // A component past the 64-bit range reads as 0, not as a huge number.
        VersionCase{"99999999999999999999.0.0", -1}, VersionCase{"1.99999999999999999999", -1},
        VersionCase{"9223372036854775808.0.0", -1}, VersionCase{"-9223372036854775808.0.0", -1}));

TEST(UpdateVersionRangeTest, ExtremesOfTheRange) {
  EXPECT_EQ(compareVersions("-9223372036854775808", "-9223372036854775807"), -1);
  EXPECT_EQ(compareVersions("-9223372036854775809", "0"), 0);  // out of range: 0
  EXPECT_EQ(compareVersions("9223372036854775807", "9223372036854775806"), 1);
}

}  // namespace
}  // namespace orvane
