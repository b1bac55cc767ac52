/*
 * Checks the JSON export writer against real scans of temporary folders. One helper scans a folder
 * and returns the scanner's cached tree; two others call lstat on a path and build the size and
 * device fragments from which the exact expected text is joined. Several tests then hand the
 * written text to the importer, so writer and reader are checked against each other. The folders
 * on disk must stay unchanged between the scan and the lstat calls, or the figures would no longer
 * agree.
 */
#include "scan/scan_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "export_fixtures.h"
#include "scan/scanner.h"
#include "scan_fixtures.h"

namespace orvane {
namespace {

using testing::ExpectSameTree;
using testing::ExportToString;
using testing::ImportString;
using testing::MakeDir;
using testing::TempDir;
using testing::WriteFile;

// Names that test the writer's escapes and the byte-for-byte rule.
const char* const kOddNames[] = {"quote\"d",    "back\\slash", "new\nline", "tab\tname",
                                 "caf\xc3\xa9", "\xff\xfe",    "ctl\x01",   "caf\xe9"};

// Uses EXPECT because gtest's ASSERT macros cannot stand in a function that returns a value;
// callers check the tree with ASSERT_TRUE before they dereference it.
std::shared_ptr<const Tree> ScanOf(Scanner& scanner, const std::string& path) {
  ScanContext ctx;
  EXPECT_TRUE(scanner.ScanDrive(ctx, path).ok());
  return scanner.CachedTree(path);
}

// An entry's own figures as the export writes them.
std::string SizesOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(lstat(path.c_str(), &st), 0);
  // The fragment begins with a comma so that it can directly follow a name. Blocks are taken as
  // 512-byte units: 16 blocks give a dsize of 8192.
  return ",\"asize\":" + std::to_string(st.st_size) +
         ",\"dsize\":" + std::to_string(uint64_t(st.st_blocks) * 512);
}

std::string DeviceOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(lstat(path.c_str(), &st), 0);
  return ",\"dev\":" + std::to_string(st.st_dev);
}

TEST(ScanExportTest, WritesTheFormatWithOnlyFieldsWeKnow) {
  TempDir dir;
  MakeDir(dir / "sub");
  WriteFile(dir / "sub/f", 5000);
  Scanner scanner;
  auto tree = ScanOf(scanner, dir.path());
  ASSERT_TRUE(tree);
  ExportInfo info{dir.path(), "orvane-scan", "9.9", 1700000000};
  const std::string text = ExportToString(*tree, info);
  // "dev" is expected on the top folder alone; "sub" and "f" are written without it. The three
  // closing brackets end "sub", the top folder and the document, in that order.
  const std::string expected =
      "[1,1,{\"progname\":\"orvane-scan\",\"progver\":\"9.9\",\"timestamp\":1700000000},\n"
      "[{\"name\":\"" +
      dir.path() + "\"" + SizesOf(dir.path()) + DeviceOf(dir.path()) +
      ",\"mtime\":" + std::to_string(testing::ModTime(dir.path())) + "},\n[{\"name\":\"sub\"" +
      SizesOf(dir / "sub") + ",\"mtime\":" + std::to_string(testing::ModTime(dir / "sub")) +
      "},\n{\"name\":\"f\"" + SizesOf(dir / "sub/f") +
      ",\"mtime\":" + std::to_string(testing::ModTime(dir / "sub/f")) + "}]]]\n";
  EXPECT_EQ(text, expected);
}

TEST(ScanExportTest, AFolderTheScanCouldNotReadIsWrittenWithReadError) {
  TempDir dir;
  MakeDir(dir / "locked");
  MakeDir(dir / "open");
  Scanner scanner;
  auto tree = ScanOf(scanner, dir.path());
  ASSERT_TRUE(tree);
  // What the walker does when a folder fails to open (as root no permission stops it here).
  const_cast<Tree&>(*tree).markUnreadable(tree->find(dir / "locked"));
  const std::string text = ExportToString(*tree, ExportInfo{dir.path(), "orvane-scan", "9.9", 0});
  EXPECT_NE(text.find("{\"name\":\"locked\"" + SizesOf(dir / "locked") + ",\"mtime\":" +
                      std::to_string(testing::ModTime(dir / "locked")) + ",\"read_error\":true}"),
            std::string::npos)
      << text;
  // The search starts at "open", which comes after "locked" in byte order, so the mark just
  // checked lies outside the searched range.
  EXPECT_EQ(text.find("read_error", text.find("\"open\"")), std::string::npos) << text;
  // ...and reads back as a folder that could not be read.
  auto back = ImportString(text);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_TRUE(back->tree->isRestricted(back->tree->node(back->tree->find(dir / "locked"))));
}

TEST(ScanExportTest, NamesAreWrittenRawOrEscaped) {
  std::string out;
  AppendExportName(out, "a\"b\\c\nd\x01\xff\xc3\xa9/");
  EXPECT_EQ(out, "\"a\\\"b\\\\c\\nd\\u0001\xff\xc3\xa9/\"");
}

// Our export, read back, is the tree we scanned; exported again, it is the same bytes.
TEST(ScanExportTest, AnExportImportsBackIdentical) {
  TempDir dir;
  MakeDir(dir / "a");
  MakeDir(dir / "a/b");
  MakeDir(dir / "empty");
  WriteFile(dir / "a/b/big", 300000);
  WriteFile(dir / "a/small", 10);
  WriteFile(dir / "zero", 0);
  for (const char* name : kOddNames) WriteFile(dir / name, 1000);
  MakeDir(dir / "dir\xff");
  WriteFile(dir / "dir\xff/inner", 20);

  Scanner scanner;
  auto tree = ScanOf(scanner, dir.path());
  ASSERT_TRUE(tree);
  ExportInfo info{dir.path(), "orvane-scan", "1.8.0", 1700000000};
  const std::string first = ExportToString(*tree, info);
  auto imported = ImportString(first);
  ASSERT_TRUE(imported.ok()) << imported.error();
  ExpectSameTree(*tree, *imported->tree);
  EXPECT_EQ(imported->info.scanTime, 1700000000);
  EXPECT_EQ(imported->info.progname, "orvane-scan");
  // Both exports are given the same info, so the header line cannot be the cause of a difference.
  EXPECT_EQ(ExportToString(*imported->tree, info), first);
}

// Trees deeper than any stack: both directions work without recursion.
TEST(ScanExportTest, DeepTreesRoundTrip) {
  // The temporary folder only lends its absolute path to the top entry; the nested folders exist
  // in the text alone.
  TempDir dir;
  std::string text = "[1,1,{},\n[{\"name\":\"" + dir.path() + "\"}";
  constexpr int kDepth = 20000;
  for (int i = 0; i < kDepth; ++i) text += ",\n[{\"name\":\"d\"}";
  // The 20001 brackets close the 20000 "d" folders and the top folder; the last one closes the
  // document.
  text += ",\n{\"name\":\"f\",\"dsize\":3}" + std::string(kDepth + 1, ']') + "]\n";
  auto imported = ImportString(text);
  ASSERT_TRUE(imported.ok()) << imported.error();
  ExportInfo info{dir.path(), "", "", kZeroTime};
  info.progname.clear();
  std::string again = ExportToString(*imported->tree, info);
  // Compares from the first line break on, which leaves out the header line with its metadata
  // object.
  EXPECT_EQ(again.substr(again.find('\n')), text.substr(text.find('\n')));
}

TEST(ScanExportTest, ASinkErrorEndsTheExport) {
  TempDir dir;
  // The names alone come to more than 66,000 bytes of output, and a writer that went on after the
  // error would show up as a second call.
  for (int i = 0; i < 3000; ++i) WriteFile(dir / ("file-with-a-long-name-" + std::to_string(i)), 0);
  Scanner scanner;
  auto tree = ScanOf(scanner, dir.path());
  ASSERT_TRUE(tree);
  int calls = 0;
  auto result = ExportTree(*tree, ExportInfo{dir.path()}, [&](std::string_view) -> Result<void> {
    ++calls;
    return Error{"write failed: No space left on device"};
  });
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "write failed: No space left on device");
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace orvane
