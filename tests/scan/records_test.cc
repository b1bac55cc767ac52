/*
 * Pins the exact text of times and JSON records. Times are printed in the process's zone, so the
 * tests set TZ through a scoped guard that puts the old value back. The records are compared as
 * whole strings, which makes key order and number format part of the check.
 */
#include "scan/records.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include "platform/dir_reader.h"
#include "scan/tree.h"

namespace orvane {
namespace {

/// Sets the process's time zone for one test.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* tz) {
    const char* old = getenv("TZ");
    // Copied, because the setenv below may invalidate the pointer from getenv.
    if (old) old_ = old;
    // Kept apart from the text so that an unset TZ is not restored as an empty one.
    had_ = old != nullptr;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ZoneGuard() {
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    // The C library has to reread TZ after the restore, or the test's zone could linger.
    tzset();
  }

 private:
  std::string old_;
  bool had_ = false;
};

TEST(RecordsTest, TimesAreRfc3339InTheLocalZone) {
  {
    ZoneGuard tz("UTC");
    EXPECT_EQ(FormatRfc3339(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(FormatRfc3339(1700000000), "2023-11-14T22:13:20Z");
  }
  {
    // POSIX offsets count westward, so -2 means two hours ahead of UTC: 22:13:20 on the 14th
    // becomes 00:13:20 on the 15th.
    ZoneGuard tz("EET-2EEST,M3.5.0/3,M10.5.0/4");  // Bucharest's rules
    EXPECT_EQ(FormatRfc3339(1700000000), "2023-11-15T00:13:20+02:00");
    EXPECT_EQ(FormatRfc3339(1690000000), "2023-07-22T07:26:40+03:00") << "summer time";
  }
  {
    // Behind UTC by a part hour: midnight less 3:30 is 20:30 the day before.
    ZoneGuard tz("<-0330>3:30");
    EXPECT_EQ(FormatRfc3339(0), "1969-12-31T20:30:00-03:30");
  }
  // Outside the guards, so this must hold in whatever zone the process started with.
  EXPECT_EQ(FormatRfc3339(kZeroTime), "0001-01-01T00:00:00Z");
}

TEST(RecordsTest, RecordsKeepTheirKeyOrder) {
  ZoneGuard tz("UTC");
  // UINT64_MAX must come out with all its digits, and the quotes in the path escaped.
  ScanProgress p{"/", 12, UINT64_MAX, 7, "/a \"b\"", false, 200};
  EXPECT_EQ(ToJson(p), R"({"drivePath":"/","itemsScanned":12,"totalSize":18446744073709551615,)"
                       R"("totalApparentSize":7,)"
                       R"("currentPath":"/a \"b\"","isComplete":false,"elapsedMs":200,)"
                       R"("unreadableFolders":0})");
  FolderContents c;
  c.path = "/v";
  c.totalSize = 300;
  c.totalApparentSize = 120;
  c.folderCount = 1;
  c.fileCount = 1;
  c.entries.push_back({"d", "/v/d", true, true, 0, 0, 0, 0, kZeroTime});
  c.entries.back().isOtherVolume = true;
  // 86400 seconds is one day past the epoch, hence 1970-01-02 under the UTC guard.
  c.entries.push_back({"f", "/v/f", false, false, 300, 120, 100, 0, 86400});
  c.entries.back().isUnreadable = true;
  c.entries.back().linkCount = 3;
  c.isPartial = true;
  c.unreadableReason = "permission denied";
  EXPECT_EQ(
      ToJson(c),
      R"({"path":"/v","entries":[)"
      R"({"name":"d","path":"/v/d","isDir":true,"isRestricted":true,"size":0,"apparentSize":0,)"
      R"("pctParent":0,"itemCount":0,"modTime":"0001-01-01T00:00:00Z","isUnreadable":false,)"
      R"("linkCount":1,"isOtherVolume":true,"isNotScanned":false},)"
      R"({"name":"f","path":"/v/f","isDir":false,"isRestricted":false,"size":300,)"
      R"("apparentSize":120,"pctParent":100,"itemCount":0,"modTime":"1970-01-02T00:00:00Z",)"
      R"("isUnreadable":true,"linkCount":3,"isOtherVolume":false,"isNotScanned":false}],)"
      R"("totalSize":300,"totalApparentSize":120,"folderCount":1,"fileCount":1,"isPartial":true,)"
      R"("unreadableReason":"permission denied"})");
}

}  // namespace
}  // namespace orvane
