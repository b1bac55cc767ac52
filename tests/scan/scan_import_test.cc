/*
 * Checks the importer of JSON exports, from the tree it builds to the exact error and byte offset
 * it gives for broken input. Two readers are compared throughout: a streaming one, whose answer is
 * the reference, and a quick one that can work in several pieces and gives up by returning no
 * tree. Tables of valid and broken texts go through both, and a tree walk compares the results
 * node by node. Other tests place an imported tree in a scanner and follow its listings and its
 * imported mark through invalidation, a new scan and a scan still running. Small byte sources
 * stand in for slow, endless and failing reads.
 */
#include "scan/scan_import.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstring>
#include <fstream>
#include <future>
#include <mutex>

#include "export_fixtures.h"
#include "scan/protection.h"
#include "scan/scan_import_fast.h"
#include "scan/scanner.h"
#include "scan_fixtures.h"
#include "support/walk_gate.h"

namespace orvane {
namespace {

using testing::ExportToString;
using testing::ImportString;

// Ends right where the top folder's '[' must follow. QuickOnly and the tests that compute offsets
// take their positions from its length, so text placed after it has to start with that bracket.
constexpr const char* kHead = "[1,2,{\"progname\":\"t\",\"timestamp\":1700000000},\n";

// The quick reader, in as many pieces as the size of the text is worth.
Result<ImportedScan> ImportQuickly(std::string_view text) { return ImportScanText(text); }

// A well-formed export: two folders, files, a folder ncdu could not read, a mount point ncdu
// left out, fields we ignore (some nested), names in any order.
std::string SampleExport() {
  // The last two names are in ordinary literals because they need real \xff and \xfe bytes, which
  // a raw string would pass on as backslash text. The doubled backslashes there reach the reader
  // as JSON escapes.
  return std::string(kHead) +
         R"([{"name":"/srv/data","asize":4096,"dsize":4096,"dev":2049,"mtime":1600000000},)"
         R"({"name":"z.log","asize":10,"dsize":4096,"mtime":1600000001,"uid":1,"gid":1,"mode":33188},)"
         R"([{"name":"docs","dsize":4096,"future":{"a":[1,{"b":null}]}},)"
         R"({"name":"b.txt","dsize":8192,"ino":7,"hlnkc":true,"nlink":2},)"
         R"({"name":"a.txt","dsize":512,"notreg":false}],)"
         R"([{"name":"locked","read_error":true}],)"
         R"({"name":"proc","excluded":"otherfs"},)"
         R"({"name":"skipped","excluded":"pattern"},)"
         "{\"name\":\"caf\\u00e9 \\\"q\\\" \xff\xfe\"},\n"
         "{\"name\":\"esc\\udcff\",\"dsize\":1}]]\n";
}

TEST(ScanImportTest, BuildsTheTreeAScanWouldHold) {
  auto imported = ImportString(SampleExport());
  ASSERT_TRUE(imported.ok()) << imported.error();
  const Tree& tree = *imported->tree;
  EXPECT_EQ(imported->info.rootPath, "/srv/data");
  EXPECT_EQ(imported->info.scanTime, 1700000000);
  EXPECT_EQ(imported->info.progname, "t");
  // Counts the top folder as well: one top folder, seven children and the two files in "docs" make
  // 10.
  EXPECT_EQ(imported->info.entries, 10u);

  const Node& root = tree.node(tree.root());
  // Folders count their own "dsize", as in a scan; another volume's mount point counts nothing.
  EXPECT_EQ(root.liveSize.load(), 4096u + 4096u + 4096u + 8192u + 512u + 1u);
  // Just the top folder and z.log have an "asize". An entry without one adds nothing; its "dsize"
  // is not used instead.
  EXPECT_EQ(root.liveApparent.load(), 4096u + 10u);
  EXPECT_EQ(tree.modTime(tree.root()), 1600000000);

  // Children in byte order of name, with the kinds and flags the fields say.
  std::vector<std::string> names;
  // Children occupy consecutive node ids, so the first child's id plus an index reaches each of
  // them.
  for (uint32_t i = 0; i < tree.childCount(root); ++i)
    names.emplace_back(tree.name(tree.node(tree.firstChild(root) + i)));
  EXPECT_EQ(names, (std::vector<std::string>{"caf\xc3\xa9 \"q\" \xff\xfe", "docs", "esc\xff",
                                             "locked", "proc", "skipped", "z.log"}));

  NodeId docs = tree.find("/srv/data/docs");
  ASSERT_NE(docs, kNoNode);
  EXPECT_TRUE(tree.isDir(tree.node(docs)));
  // The folder's own 4096 plus 8192 for b.txt and 512 for a.txt gives 12800.
  EXPECT_EQ(tree.node(docs).liveSize.load(), 4096u + 8192u + 512u);
  EXPECT_EQ(tree.linkCount(tree.find("/srv/data/docs/b.txt")), 2u);
  EXPECT_TRUE(tree.isOtherVolume(tree.find("/srv/data/proc")));
  // "docs" has no "mtime" in the export, and the missing field reads as kZeroTime rather than as a
  // time taken from its parent or the header.
  EXPECT_EQ(tree.modTime(docs), kZeroTime);
  EXPECT_EQ(tree.node(tree.find("/srv/data/docs/a.txt")).parent, docs);

  NodeId locked = tree.find("/srv/data/locked");
  ASSERT_NE(locked, kNoNode);
  EXPECT_TRUE(tree.isRestricted(tree.node(locked)));
  // Both entries are plain objects in the export, not arrays. "otherfs" makes "proc" a folder all
  // the same, since a mount point is one; "pattern" leaves "skipped" a file.
  EXPECT_TRUE(tree.isDir(tree.node(tree.find("/srv/data/proc"))));
  EXPECT_FALSE(tree.isDir(tree.node(tree.find("/srv/data/skipped"))));
  // Only the exclusion by pattern is recorded here, with the export's own word as the pattern. The
  // mount point is told apart by isOtherVolume and has no pattern.
  EXPECT_EQ(tree.excluded().patternOf(tree.find("/srv/data/skipped")), "pattern");
  EXPECT_EQ(tree.excluded().patternOf(tree.find("/srv/data/proc")), "");
  EXPECT_EQ(tree.pathOf(tree.find("/srv/data/z.log")), "/srv/data/z.log");
  // Files carry the kind of their name, as a scan stores it.
  EXPECT_EQ(tree.fileKind(tree.node(tree.find("/srv/data/z.log"))), FileKind::kSystem);
  // The kind follows the extension: .txt is a document and .log above is a system file, while a
  // name without an extension falls to kOther.
  EXPECT_EQ(tree.fileKind(tree.node(tree.find("/srv/data/docs/a.txt"))), FileKind::kDocument);
  EXPECT_EQ(tree.fileKind(tree.node(tree.find("/srv/data/esc\xff"))), FileKind::kOther);
}

// Every token split across reads: the same tree as from one read.
TEST(ScanImportTest, ReadsTheSameTreeOneByteAtATime) {
  // Hands out one byte per call whatever the buffer size, and 0 once the text is used up, which is
  // how a source reports its end. Names, numbers, escapes and multi-byte characters are thereby
  // cut at each possible place.
  class Dribble : public ByteSource {
   public:
    explicit Dribble(std::string text) : text_(std::move(text)) {}
    Result<size_t> Read(char* buf, size_t) override {
      if (at_ == text_.size()) return size_t{0};
      buf[0] = text_[at_++];
      return size_t{1};
    }
    std::string text_;
    size_t at_ = 0;
  } source(SampleExport());
  auto dribbled = ImportScan(source);
  ASSERT_TRUE(dribbled.ok()) << dribbled.error();
  auto whole = ImportString(SampleExport());
  ASSERT_TRUE(whole.ok());
  testing::ExpectSameTree(*whole->tree, *dribbled->tree);
}

TEST(ScanImportTest, ScannerAnswersListingsFromAnImportedTree) {
  auto imported = ImportString(SampleExport());
  ASSERT_TRUE(imported.ok()) << imported.error();
  Scanner scanner;
  ASSERT_TRUE(scanner.PlaceImportedTree(imported->tree, imported->info).ok());

  auto top = scanner.GetFolderContents("/srv/data");
  ASSERT_TRUE(top.ok()) << top.error();
  EXPECT_EQ(top->totalSize, 4096u + 4096u + 4096u + 8192u + 512u + 1u);
  // Counts direct children only: docs, locked and proc are the folders; z.log, skipped and the two
  // names with unusual bytes are the files. The two files inside "docs" are not among them, though
  // their sizes are in the total.
  EXPECT_EQ(top->folderCount, 3);
  EXPECT_EQ(top->fileCount, 4);
  auto docs = scanner.GetFolderContents("/srv/data/docs");
  ASSERT_TRUE(docs.ok());
  ASSERT_EQ(docs->entries.size(), 2u);
  EXPECT_EQ(docs->entries[0].path, "/srv/data/docs/a.txt");
  EXPECT_TRUE(scanner.IsDriveScanned("/srv/data"));

  auto info = scanner.ImportedScan("/srv/data");
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->scanTime, 1700000000);
  // The mark belongs to the path of the imported top folder, so asking for a folder below it finds
  // nothing, even though its listing can be read.
  EXPECT_FALSE(scanner.ImportedScan("/srv/data/docs").has_value());

  // Invalidating the path must drop both the tree and the mark. A mark that outlived its tree
  // would label a later scan as imported.
  scanner.InvalidateCache("/srv/data");
  EXPECT_FALSE(scanner.ImportedScan("/srv/data").has_value());
  EXPECT_FALSE(scanner.GetFolderContents("/srv/data").ok());
}

TEST(ScanImportTest, AScanOfTheSamePathEndsTheImportedMark) {
  testing::TempDir dir;
  testing::WriteFile(dir / "f", 100);
  // The import claims a file "x" while the disk holds "f", so the listing at the end shows which
  // of the two trees the scanner answers from.
  std::string text = std::string(kHead) + "[{\"name\":\"" + dir.path() + "\"},{\"name\":\"x\"}]]";
  auto imported = ImportString(text);
  ASSERT_TRUE(imported.ok()) << imported.error();
  Scanner scanner;
  ASSERT_TRUE(scanner.PlaceImportedTree(imported->tree, imported->info).ok());
  ASSERT_TRUE(scanner.ImportedScan(dir.path()).has_value());

  ScanContext ctx;
  ASSERT_TRUE(scanner.ScanDrive(ctx, dir.path()).ok());
  EXPECT_FALSE(scanner.ImportedScan(dir.path()).has_value());
  auto listing = scanner.GetFolderContents(dir.path());
  ASSERT_TRUE(listing.ok());
  // One entry proves that the scan replaced the imported tree. Had the two been merged, "x" would
  // be listed beside "f".
  ASSERT_EQ(listing->entries.size(), 1u);
  EXPECT_EQ(listing->entries[0].name, "f");
}

TEST(ScanImportTest, AnImportIsRefusedWhileItsPathIsBeingScanned) {
  testing::TempDir dir;
  testing::MakeDir(dir / "hold");
  auto policy = std::make_shared<testing::WalkGate>("hold");
  Scanner scanner(policy);
  ScanContext ctx;
  // The async policy forces a thread of its own. A deferred task would not start before get() is
  // called, and the wait on the next line would then never end.
  auto scan = std::async(std::launch::async, [&] { return scanner.ScanDrive(ctx, dir.path()); });
  policy->WaitUntilHeld();

  auto imported = ImportString(std::string(kHead) + "[{\"name\":\"" + dir.path() + "\"}]]");
  ASSERT_TRUE(imported.ok()) << imported.error();
  // Must run while the gate still holds the scan, because the refusal depends on a scan of the
  // same path being in progress.
  auto placed = scanner.PlaceImportedTree(imported->tree, imported->info);
  ASSERT_FALSE(placed.ok());
  EXPECT_EQ(placed.error(), "a scan of " + dir.path() + " is running");
  EXPECT_FALSE(scanner.ImportedScan(dir.path()).has_value());

  // The gate has to open before get(), which blocks until the scan has finished.
  policy->Open();
  ASSERT_TRUE(scan.get().ok());
  auto listing = scanner.GetFolderContents(dir.path());
  ASSERT_TRUE(listing.ok());
  // The scan's own result is in place and untouched by the refused import, which had no entries at
  // all.
  ASSERT_EQ(listing->entries.size(), 1u);
  EXPECT_EQ(listing->entries[0].name, "hold");
}

// Exact boundary of the nesting limit: the top folder plus kMaxImportDepth - 1 levels load.
TEST(ScanImportTest, NestingUpToTheLimitLoads) {
  std::string text = std::string(kHead) + "[{\"name\":\"/d\"}";
  // Starts at 1 because the top folder is the first level, so the text holds exactly
  // kMaxImportDepth folders. None of them has a "dsize", and the total of 7 below comes from the
  // file alone.
  for (size_t i = 1; i < kMaxImportDepth; ++i) text += ",[{\"name\":\"d\"}";
  text += ",{\"name\":\"f\",\"dsize\":7}";
  // One bracket for each folder, then one for the document.
  text += std::string(kMaxImportDepth, ']') + "]";
  for (auto read : {ImportString, ImportQuickly}) {
    auto imported = read(text);
    ASSERT_TRUE(imported.ok()) << imported.error();
    EXPECT_EQ(imported->tree->node(0).liveSize.load(), 7u);
    // kMaxImportDepth folders and the single file at the bottom.
    EXPECT_EQ(imported->info.entries, kMaxImportDepth + 1);
  }
}

struct Hostile {
  const char* label;
  std::string input;
  std::string message;  // the error without its offset
  std::string marker;   // the offset is where this first occurs; empty: the end of the input
  // Added to the marker's position where the fault lies inside the marker. For the marker ",}" a
  // shift of 1 points at the brace; a marker of "}" alone would match an earlier entry's end.
  size_t markerShift = 0;
};

// `entries` must bring its own leading comma, since it follows the top folder's info object
// directly. The two closing brackets end the top folder and the document.
std::string Doc(const std::string& entries, const std::string& root = "/r") {
  return std::string(kHead) + "[{\"name\":\"" + root + "\"}" + entries + "]]";
}

std::vector<Hostile> HostileCases() {
  // Markers are found by first occurrence, so some carry extra text to be unique: in "file and
  // folder of one name" the trailing "]]" picks the second "a", as the first is followed by "],".
  // The total beyond 64 bits needs three files: two of 2^63 - 1 bytes add up to 2^64 - 2, which
  // still fits, and the third passes the limit. That error points at the folder whose total
  // overflows, not at the file that caused it.
  std::vector<Hostile> c = {
      {"empty", "", "unexpected end of file", ""},
      {"object at the top", "{\"a\":1}", "not an export file: expected '['", "{"},
      {"major version 2", "[2,0,{},[{\"name\":\"/r\"}]]",
       "unsupported major version 2 (only 1 is known)", "2,0"},
      {"minor version a string", "[1,\"x\",{},[{\"name\":\"/r\"}]]",
       "not an export file: expected the minor version", "\"x\""},
      {"minor version huge", "[1,99999,{},[{\"name\":\"/r\"}]]",
       "\"minor version\" is not a whole number from 0 to 10000", "99999"},
      {"no metadata", "[1,2,[{\"name\":\"/r\"}]]", "expected the metadata object", "[{"},
      {"truncated in an entry",
       std::string(kHead) + "[{\"name\":\"/r\"},{\"name\":\"a\",\"dsize\":1",
       "unexpected end of file", ""},
      {"truncated in a string", std::string(kHead) + "[{\"name\":\"/r\"},{\"name\":\"ab",
       "unexpected end of file inside a string", ""},
      {"truncated before the last bracket", std::string(kHead) + "[{\"name\":\"/r\"}]",
       "unexpected end of file", ""},
      {"content after the end", Doc("") + " x", "content after the end of the document", " x", 1},
      {"syntax error", Doc(",{\"name\":\"a\",}"), "expected a key", ",}", 1},
      {"raw control character", Doc(",{\"name\":\"a\tb\"}"), "control character inside a string",
       "\t"},
      {"huge number", Doc(",{\"name\":\"a\",\"dsize\":99999999999999999999}"),
       "\"dsize\" is not a whole number from 0 to 9223372036854775807", "99999"},
      {"negative size", Doc(",{\"name\":\"a\",\"asize\":-1}"),
       "\"asize\" is not a whole number from 0 to 9223372036854775807", "-1"},
      {"fraction", Doc(",{\"name\":\"a\",\"dsize\":1.5}"),
       "\"dsize\" is not a whole number from 0 to 9223372036854775807", "1.5"},
      {"exponent", Doc(",{\"name\":\"a\",\"dsize\":1e3}"),
       "\"dsize\" is not a whole number from 0 to 9223372036854775807", "1e3"},
      {"endless number", Doc(",{\"name\":\"a\",\"dsize\":" + std::string(100, '7') + "}"),
       "number too long", "777"},
      {"size as a string", Doc(",{\"name\":\"a\",\"dsize\":\"12\"}"), "\"dsize\" must be a number",
       "\"12\""},
      {"read_error not a boolean", Doc(",[{\"name\":\"a\",\"read_error\":1}]"),
       "\"read_error\" must be true or false", "1}"},
      {"a word cut short", Doc(",{\"name\":\"a\",\"read_error\":trfalse}"), "unexpected character",
       "trfalse"},
      {"key not UTF-8", Doc(",{\"na\xffme\":\"a\"}"), "key is not UTF-8", "\"na\xff"},
      {"program name not UTF-8", "[1,2,{\"progname\":\"\xc0\xaf\"},[{\"name\":\"/r\"}]]",
       "\"progname\" is not UTF-8", "\"\xc0"},
      {"unpaired high surrogate", Doc(",{\"name\":\"a\\ud800b\"}"), "unpaired surrogate escape",
       "\\ud800"},
      {"lone low surrogate", Doc(",{\"name\":\"a\\udc10\"}"), "unpaired surrogate escape",
       "\\udc10"},
      {"bad escape", Doc(",{\"name\":\"a\\x\"}"), "malformed escape", "\\x"},
      {"name with a slash", Doc(",{\"name\":\"a/b\"}"), "name contains \"/\"", "{\"name\":\"a/b"},
      {"name ..", Doc(",{\"name\":\"..\"}"), "name \"..\" is not allowed", "{\"name\":\"..\""},
      {"name .", Doc(",[{\"name\":\".\"}]"), "name \".\" is not allowed", "{\"name\":\".\""},
      {"empty name", Doc(",{\"name\":\"\"}"), "empty name", "{\"name\":\"\"}"},
      {"NUL in a name", Doc(",{\"name\":\"a\\u0000b\"}"), "name contains a NUL byte",
       "{\"name\":\"a\\u"},
      {"name too long", Doc(",{\"name\":\"" + std::string(20000, 'n') + "\"}"),
       "name longer than 16383 bytes", "{\"name\":\"nnn"},
      {"no name", Doc(",{\"dsize\":1}"), "entry without a name", "{\"dsize"},
      {"duplicate names", Doc(",{\"name\":\"a\"},{\"name\":\"b\"},{\"name\":\"a\",\"dsize\":1}"),
       "duplicate name in one folder", "{\"name\":\"a\",\"dsize\":1}"},
      {"file and folder of one name", Doc(",[{\"name\":\"a\"}],{\"name\":\"a\"}"),
       "duplicate name in one folder", "{\"name\":\"a\"}]]"},
      {"relative top folder", Doc("", "r"), "the top folder's name is not an absolute path",
       "{\"name\":\"r\"}"},
      {"top folder with ..", Doc("", "/a/../etc"), "the top folder's path contains \"..\"",
       "{\"name\":\"/a/"},
      {"folder without its info", Doc(",[]"), "a folder must begin with its info object", "[]]", 1},
      {"a number among entries", Doc(",5"), "expected a file or a folder", ",5", 1},
      {"total beyond 64 bits",
       Doc(",{\"name\":\"a\",\"dsize\":9223372036854775807},{\"name\":\"b\",\"dsize\":"
           "9223372036854775807},{\"name\":\"c\",\"dsize\":9223372036854775807}"),
       "folder total above 2^64 - 1 bytes", "{\"name\":\"/r\""},
  };
  {
    // One folder level past the limit.
    std::string text = std::string(kHead) + "[{\"name\":\"/d\"}";
    for (size_t i = 1; i < kMaxImportDepth; ++i) text += ",[{\"name\":\"d\"}";
    // The loop has already filled the limit together with the top folder, so this folder is the
    // first one too many, and its distinct name makes a marker that matches nowhere else.
    text += ",[{\"name\":\"deepest\"}";
    text += std::string(kMaxImportDepth + 1, ']') + "]";
    c.push_back({"folders nested past the limit", text, "folders nested deeper than 65536 levels",
                 "{\"name\":\"deepest\""});
  }
  {
    // Nesting inside a field we ignore is bounded too.
    std::string text = Doc(",{\"name\":\"a\",\"x\":" + std::string(200000, '[') + "}");
    // The document, the top folder and the entry's object take three of the 65539 levels. The
    // ignored field can therefore open 65536 arrays, and the fault is the bracket after them, at
    // index 65536 of the run. Twenty brackets in the marker skip the single ones that open
    // folders.
    c.push_back({"arrays nested in an ignored field", text, "nesting deeper than 65539 levels",
                 std::string(20, '['), kMaxImportDepth});
  }
  return c;
}

// The streaming reader and the quick one (which leaves every fault to the streaming one) say the
// same of every broken file.
TEST(ScanImportTest, HostileInputFailsWithTheByteOffset) {
  const struct {
    const char* reader;
    Result<ImportedScan> (*read)(std::string_view);
  } readers[] = {{"streaming", ImportString}, {"quick", ImportQuickly}};
  for (const auto& r : readers) {
    for (const Hostile& h : HostileCases()) {
      SCOPED_TRACE(std::string(r.reader) + ": " + h.label);
      auto imported = r.read(h.input);
      ASSERT_FALSE(imported.ok());
      // For the case "empty" this gives offset 0 and the message "unexpected end of file at byte
      // 0"; for truncated inputs it is the length of what is there.
      size_t offset = h.marker.empty() ? h.input.size() : h.input.find(h.marker);
      ASSERT_NE(offset, std::string::npos);
      EXPECT_EQ(imported.error(), h.message + " at byte " + std::to_string(offset + h.markerShift));
    }
  }
}

// ---- the quick reader (scan_import_fast.h) ----

// Fails the test where two imports differ in anything a listing or a later scan reads.
void ExpectSameImport(const ImportedScan& a, const ImportedScan& b) {
  // Walks both trees in step with a list of its own instead of recursion, so depth costs no stack.
  // Node ids may differ between the trees, which is why they travel in pairs; children are paired
  // by position, so a different order shows up as a different path.
  EXPECT_EQ(a.info.rootPath, b.info.rootPath);
  EXPECT_EQ(a.info.entries, b.info.entries);
  EXPECT_EQ(a.info.scanTime, b.info.scanTime);
  EXPECT_EQ(a.info.progname, b.info.progname);
  EXPECT_EQ(a.info.progver, b.info.progver);
  const Tree &x = *a.tree, &y = *b.tree;
  EXPECT_EQ(x.device(), y.device());
  std::vector<std::pair<NodeId, NodeId>> todo{{x.root(), y.root()}};
  while (!todo.empty()) {
    // The pair is copied out before pop_back destroys the element it came from.
    auto [i, j] = todo.back();
    todo.pop_back();
    const Node &n = x.node(i), &m = y.node(j);
    const std::string path = x.pathOf(i);
    // Stops here on a mismatch, because comparing the remaining fields of two unrelated nodes
    // would only add noise.
    ASSERT_EQ(path, y.pathOf(j));
    EXPECT_EQ(x.flags(n), y.flags(m)) << path;
    EXPECT_EQ(n.sizes(), m.sizes()) << path;
    EXPECT_EQ(x.modTime(i), y.modTime(j)) << path;
    EXPECT_EQ(x.isOtherVolume(i), y.isOtherVolume(j)) << path;
    EXPECT_EQ(x.excluded().patternOf(i), y.excluded().patternOf(j)) << path;
    EXPECT_EQ(x.linkCount(i), y.linkCount(j)) << path;
    const auto li = x.linkedFile(i), lj = y.linkedFile(j);
    // An ASSERT, since the next step dereferences both sides after testing just one.
    ASSERT_EQ(li.has_value(), lj.has_value()) << path;
    if (li) {
      EXPECT_TRUE(li->device == lj->device && li->inode == lj->inode) << path;
    }
    if (!x.isDir(n)) {
      EXPECT_EQ(x.fileKind(n), y.fileKind(m)) << path;
      // A file has no children to queue, so the rest of the loop body is for folders.
      continue;
    }
    const uint32_t count = x.childCount(n);
    // Must hold before children are paired, or an index could run past the shorter folder.
    ASSERT_EQ(count, y.childCount(m)) << path;
    for (uint32_t c = 0; c < count; ++c) {
      EXPECT_EQ(x.node(x.firstChild(n) + c).parent, i) << path;
      todo.emplace_back(x.firstChild(n) + c, y.firstChild(m) + c);
    }
  }
}

// The quick reader alone, on an export whose top folder opens just after kHead: a tree, or null
// where it leaves the file to the streaming reader.
std::shared_ptr<Tree> QuickOnly(const std::string& text, int pieces = 1) {
  // Serves any range of the text by offset, which the reader needs to work on several pieces. It
  // keeps a reference, so the text has to outlive the import; here both last until the return.
  class Bytes : public import_detail::RandomBytes {
   public:
    explicit Bytes(const std::string& text) : text_(text) {}
    size_t ReadAt(char* buf, size_t size, uint64_t offset) override {
      // Also keeps the subtraction on the next line from wrapping around for an offset past the
      // end.
      if (offset >= text_.size()) return 0;
      const size_t n = std::min<size_t>(size, text_.size() - offset);
      std::memcpy(buf, text_.data() + offset, n);
      return n;
    }
    const std::string& text_;
  } bytes(text);
  // The start offset is the byte after the top folder's '[': the bracket itself sits at index
  // strlen(kHead).
  return import_detail::QuickImport(bytes, std::strlen(kHead) + 1, text.size(), pieces).tree;
}

// A large export: folders of many sizes, names of many lengths, so entries fall across every
// refill of the quick reader's window; listed in no order, with links between folders whose
// sizes differ (a file's group counts the size of the link counted first, so the order shows).
std::string ManyEntries() {
  std::string text = std::string(kHead) + R"([{"name":"/big","dsize":4096,"dev":7})";
  uint32_t seed = 12345;
  // A fixed seed and unsigned wrap-around give the same text on each call. The fault tests rely on
  // this when they take the size from one call and the text from another.
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (int d = 0; d < 60; ++d) {
    text += ",\n[{\"name\":\"dir" + std::to_string(d) +
            "\",\"dsize\":4096,\"mtime\":" + std::to_string(1600000000 + d) + "}";
    // Folder sizes run from 1 file to 473, which makes 14,220 files in all.
    const int files = 8 * d + 1;
    // Counts down from files - 1 to 0, so that the entries do not arrive in the order of their
    // numbers.
    for (int f = files; f-- > 0;) {
      text +=
          ",\n{\"name\":\"" + std::string(next() % 90 + 1, 'a' + d % 26) + std::to_string(f) +
          (f % 3 ? ".txt" : ".jpg") + "\",\"asize\":" + std::to_string(next() % 100000) +
          ",\"dsize\":" + std::to_string((next() % 50) * 4096) +
          ",\"uid\":0,\"gid\":0,\"mode\":33188,\"mtime\":" + std::to_string(next() % 2000000000);
      // Picks files 0, 97, 194, 291 and 388, with inodes 0, 2, 4, 1 and 3. No inode repeats within
      // a folder, so each group of links spans different folders.
      if (f % 97 == 0) text += ",\"ino\":" + std::to_string(f % 5) + ",\"hlnkc\":true,\"nlink\":3";
      text += "}";
    }
    text += "]";
  }
  // The closing "]]" and the line break are exactly three bytes; tests that insert a late fault or
  // cut off a bracket count back from this ending.
  return text + "]]\n";
}

struct QuickCase {
  const char* label;
  std::string input;
  bool quick;  // the quick reader takes it; otherwise the streaming reader reads it again
};

std::vector<QuickCase> QuickCases() {
  // Cases marked true cover what the quick reader must take, the others what it must hand over
  // although the text is valid. In the device case inode 1 appears four times, so the device
  // recorded for each link is what distinguishes the files; "c" has no device of its own and lies
  // two folders down, under one that sets device 2.
  const std::string head(kHead);
  return {
      {"as ncdu -e writes it, unsorted, links across folders",
       head +
           R"([{"name":"/n","asize":4096,"dsize":4096,"dev":65024,"uid":0,"gid":0,"mode":16877,"mtime":1797568758},)"
           "\n"
           R"([{"name":"e","asize":4096,"dsize":4096,"uid":0,"gid":0,"mode":16877,"mtime":1797568758},)"
           "\n"
           R"({"name":"b","asize":3,"dsize":4096,"mtime":1797568758,"ino":10960747,"hlnkc":true,"nlink":2}],)"
           "\n"
           R"({"name":"c","asize":1,"dsize":4096},)"
           "\n"
           R"({"name":"a","asize":3,"dsize":4096,"ino":10960747,"hlnkc":true,"nlink":2},)"
           "\n"
           R"({"name":"one","dsize":512,"ino":5,"hlnkc":true,"nlink":1},)"
           R"({"name":"bare","dsize":512,"ino":6,"hlnkc":true},)"
           R"({"name":"noino","dsize":512,"hlnkc":true}]])"
           "\n",
       true},
      {"as gdu writes it",
       head + R"([{"name":"/g","mtime":1797568758},)"
              "\n"
              R"({"name":"n\"q\\é","asize":1,"dsize":4096,"mtime":1797568758},)"
              "\n"
              R"([{"name":"e","mtime":1797568758},)"
              "\n"
              R"({"name":"b","asize":3,"dsize":4096,"mtime":1797568758,"ino":1,"hlnkc":true}],)"
              "\n"
              R"({"name":"a","asize":3,"dsize":4096,"mtime":1797568758}]])"
              "\n",
       true},
      {"escapes and raw bytes in names",
       head + "[{\"name\":\"/e\\/x\"},{\"name\":\"q\\\"\\\\\\b\\f\\n\\r\\t\"},"
              "{\"name\":\"\\u00e9\\u20ac\\ud83d\\ude00\"},{\"name\":\"byte\\udcff\\udc80\"},"
              "{\"name\":\"raw\xff\xfe\"},{\"name\":\"caf\xc3\xa9\"}]]",
       true},
      {"white space between all tokens",
       head + "[ \t\r\n {\"name\" : \"/w\" , \"dsize\" :\t1 } ,\r\n [ { \"name\":\"d\" } , "
              "{ \"name\" : \"f\" , \"dsize\" : 2 , \"hlnkc\" : false } ] \n] \n ] \r\n\t ",
       true},
      {"mount points, exclusions, unreadable folders",
       head + R"([{"name":"/m","dsize":1,"dev":3},{"name":"proc","excluded":"otherfs","dsize":9},)"
              R"([{"name":"mnt","excluded":"othfs","dsize":9},{"name":"in","dsize":5}],)"
              R"({"name":"sys","excluded":"kernfs"},{"name":"l","excluded":"frmlnk"},)"
              R"({"name":"skip","excluded":"pattern","dsize":3},{"name":"odd","excluded":"x"},)"
              R"([{"name":"locked","read_error":true,"dsize":4}],)"
              R"([{"name":"fine","read_error":false}],{"name":"badfile","read_error":true}]])",
       true},
      {"devices: the top folder's, a folder's own, inherited",
       head + R"([{"name":"/d","dev":1},{"name":"a","ino":1,"hlnkc":true,"dsize":8},)"
              R"([{"name":"sub","dev":2},{"name":"b","ino":1,"hlnkc":true,"dsize":8},)"
              R"([{"name":"deeper"},{"name":"c","ino":1,"hlnkc":true,"dsize":8}]],)"
              R"({"name":"z","ino":1,"hlnkc":true,"dsize":8,"dev":18446744073709551615}]])",
       true},
      {"numbers at their bounds, fields we ignore, a key given twice",
       head +
           R"([{"name":"/b","mtime":-9223372036854775807},)"
           R"({"name":"max","dsize":9223372036854775807,"mtime":9223372036854775807},)"
           R"({"name":"zero","dsize":-0,"asize":0,"mtime":-1},)"
           R"({"name":"x","notreg":true,"s":"str","n":null,"t":true,"f":false,"i":-5,"e":"\u00e9"},)"
           R"({"name":"first","dsize":1,"name":"second","dsize":2}]])",
       true},
      {"a folder inside an entry's list of many", ManyEntries(), true},
      {"a field holding an object", SampleExport(), false},
      {"a fraction in a field we ignore", head + R"([{"name":"/f"},{"name":"a","x":1.5}]])", false},
      {"a key with an escape", head + R"([{"name":"/k"},{"na\u006de":"a","dsize":1}]])", false},
      {"a key that is not ASCII", head + "[{\"name\":\"/k\"},{\"name\":\"a\",\"caf\xc3\xa9\":1}]]",
       false},
      {"an entry longer than the quick reader's window",
       head + R"([{"name":"/l"},{"name":"a")" +
           [] {
             // Twenty fields of 60,000 bytes make an entry of about 1.2 million bytes. Each string
             // stays below the 65,536-byte limit, so the streaming reader still accepts the text.
             std::string fields;
             for (int i = 0; i < 20; ++i)
               fields += ",\"x" + std::to_string(i) + "\":\"" + std::string(60000, 'v') + "\"";
             return fields;
           }() +
           "}]]",
       false},
  };
}

// The same export with a line break before every entry, where the quick reader may start a
// piece.
std::string OneEntryALine(std::string text) {
  // The four patterns are the ways one entry can follow another: after a file or a folder, and
  // being a file or a folder itself. Entries already on a line of their own do not match and stay
  // as they are.
  for (const char* from : {"},{\"name\"", "},[{\"name\"", "],{\"name\"", "],[{\"name\""}) {
    const std::string f(from);
    // Splits after the two characters up to the comma, so "},{" becomes "},", a line break and
    // "{". White space between tokens does not change the document.
    const std::string to = f.substr(0, 2) + "\n" + f.substr(2);
    // The search goes on behind the replaced text, so nothing is visited twice.
    for (size_t i = text.find(f); i != std::string::npos; i = text.find(f, i + to.size()))
      text.replace(i, f.size(), to);
  }
  return text;
}

// Whether or not the quick reader takes a file, and in however many pieces, the answer is the
// streaming reader's.
TEST(ScanImportTest, TheQuickReaderBuildsTheStreamingReadersTree) {
  for (const QuickCase& c : QuickCases()) {
    for (const std::string& input : {c.input, OneEntryALine(c.input)}) {
      auto streamed = ImportString(input);
      ASSERT_TRUE(streamed.ok()) << c.label << ": " << streamed.error();
      for (int pieces : {1, 2, 3, 8}) {
        SCOPED_TRACE(std::string(c.label) + ", pieces: " + std::to_string(pieces));
        // Acceptance depends on the text alone: a file taken in one piece must also be taken in
        // eight, and one that is refused must be refused in any number.
        EXPECT_EQ(QuickOnly(input, pieces) != nullptr, c.quick);
        // Goes through the full entry point, which falls back to the streaming reader; it must
        // therefore succeed even where the quick reader returned null.
        auto quick = ImportScanText(input, pieces);
        ASSERT_TRUE(quick.ok()) << quick.error();
        ExpectSameImport(*streamed, *quick);
      }
    }
  }
}

// However a broken export falls into pieces, the quick reader gives it up.
TEST(ScanImportTest, TheQuickReaderLeavesEveryFaultToTheStreamingReader) {
  // Inputs that do not begin this way have a broken or different header, and QuickOnly could not
  // be used on them because its start offset is fixed.
  const std::string head = std::string(kHead) + "[";
  // Inserts in front of the last occurrence of `at`, which puts the fault at the very end of a
  // long text. The text is taken by value, so the argument stays unchanged.
  auto late = [](std::string text, const std::string& at, const std::string& insert) {
    return text.insert(text.rfind(at), insert);
  };
  // In the first input the folder "dir7" stands near the beginning and its duplicate at the end,
  // so with several pieces no single piece need see both.
  std::vector<std::string> inputs = {
      late(ManyEntries(), "]]", ",{\"name\":\"dir7\"}"),      // a duplicate at the top
      late(ManyEntries(), "]]", "]"),                         // one ']' too many
      ManyEntries().substr(0, ManyEntries().size() - 2),      // one ']' too few
      late(ManyEntries(), "]]", "],\n{\"name\":\"after\"}"),  // an entry after the top folder
      ManyEntries() + " ]",                                   // after the document
      late(ManyEntries(), "]]", ",\n{\"name\":\"a/b\"}"),     // a bad name
  };
  for (const Hostile& h : HostileCases())
    if (h.input.starts_with(head)) inputs.push_back(OneEntryALine(h.input));
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input.substr(0, 200));
    auto streamed = ImportString(input);
    ASSERT_FALSE(streamed.ok());
    for (int pieces : {1, 2, 3, 8}) {
      EXPECT_TRUE(QuickOnly(input, pieces) == nullptr) << pieces;
      // The message includes the byte offset, so the fallback must count from the start of the
      // document and not from the piece where the quick reader stopped.
      EXPECT_EQ(ImportScanText(input, pieces).error(), streamed.error()) << pieces;
    }
  }
}

// A file goes to the quick reader and, when it gives up, to the streaming reader from the first
// byte again: the same tree or the same error either way.
TEST(ScanImportTest, AFileIsReadAgainFromItsStartWhenTheQuickReaderGivesUp) {
  testing::TempDir dir;
  const std::string file = dir / "export.json";
  // The temporary stream is closed at the end of the statement, so the file is complete before it
  // is imported. Binary mode keeps the bytes as given, which the offsets in errors depend on.
  auto write = [&](const std::string& text) { std::ofstream(file, std::ios::binary) << text; };
  for (const QuickCase& c : QuickCases()) {
    SCOPED_TRACE(c.label);
    write(c.input);
    auto fromFile = ImportScanFile(file);
    ASSERT_TRUE(fromFile.ok()) << fromFile.error();
    ExpectSameImport(*ImportString(c.input), *fromFile);
  }
  // A fault found late, after the quick reader has read most of the file.
  std::string late = ManyEntries();
  // Three bytes from the end is just before "]]" and the line break, so the duplicate becomes the
  // last entry of the top folder.
  late.insert(late.size() - 3, ",{\"name\":\"dir0\"}");
  write(late);
  auto refused = ImportScanFile(file);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), ImportString(late).error());
  // After the insertion, size - 3 is the end of the new entry. Going back its 15 characters lands
  // on its '{' and leaves out the comma before it.
  EXPECT_EQ(refused.error(),
            "duplicate name in one folder at byte " +
                std::to_string(late.size() - 3 - std::strlen("{\"name\":\"dir0\"}")));
}

// A source that would give two gigabytes of one name without a line break, made on the fly.
class EndlessName : public ByteSource {
 public:
  // Fills the whole buffer as long as bytes remain: first the opening of the document, then 'a'
  // without end. `served_` carries the position from call to call and later tells the test how
  // much was asked for.
  Result<size_t> Read(char* buf, size_t size) override {
    static const std::string head = std::string(kHead) + "[{\"name\":\"/r\"},{\"name\":\"";
    size_t n = 0;
    while (n < size && served_ < kTotal) {
      buf[n++] = served_ < head.size() ? head[served_] : 'a';
      ++served_;
    }
    return n;
  }
  static constexpr uint64_t kTotal = uint64_t{2} << 30;
  uint64_t served_ = 0;
};

TEST(ScanImportTest, ATwoGigabyteNameStopsAtTheStringLimit) {
  EndlessName source;
  auto imported = ImportScan(source);
  ASSERT_FALSE(imported.ok());
  // The position of the name's opening quote. The error names the start of the string, not the
  // byte where the limit was passed.
  const size_t nameAt = std::strlen(kHead) + std::strlen("[{\"name\":\"/r\"},{\"name\":");
  EXPECT_EQ(imported.error(), "string longer than 65536 bytes at byte " + std::to_string(nameAt));
  // Leaves room for the reader to fetch ahead of the limit in large blocks: 4,194,304 bytes
  // against the 2,147,483,648 on offer.
  EXPECT_LT(source.served_, uint64_t{4} << 20);  // stopped early, nothing near 2 GB held
}

TEST(ScanImportTest, AFailedReadIsAnErrorAtItsOffset) {
  class Failing : public ByteSource {
   public:
    Result<size_t> Read(char* buf, size_t size) override {
      // The first call delivers nine bytes and the second fails, so the reported offset is 9, the
      // number of bytes read before the failure.
      if (done_) return Error{"read failed: Input/output error"};
      done_ = true;
      std::string head = "[1,2,{},[";
      std::memcpy(buf, head.data(), std::min(size, head.size()));
      return head.size();
    }
    bool done_ = false;
  } source;
  auto imported = ImportScan(source);
  ASSERT_FALSE(imported.ok());
  EXPECT_EQ(imported.error(), "read failed: Input/output error at byte 9");
}

// Only a regular file is read: a FIFO with no writer, a folder or a device would hang the call
// or read forever, so each is refused at once, before any read.
TEST(ScanImportTest, OnlyARegularFileIsImported) {
  testing::TempDir dir;
  // Named like an ordinary export, so the refusal can only come from the kind of file.
  const std::string fifo = dir / "export.json";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
  } cases[] = {{fifo}, {dir.path()}, {"/dev/zero"}};
  for (const Case& c : cases) {
    auto imported = ImportScanFile(c.path);
    ASSERT_FALSE(imported.ok()) << c.path;
    EXPECT_EQ(imported.error(), "open " + c.path + ": not a regular file");
  }
}

TEST(ScanImportTest, MissingFileNamesThePath) {
  auto imported = ImportScanFile("/nonexistent/export.json");
  ASSERT_FALSE(imported.ok());
  // The system's own error text follows the path, and there is no byte offset because nothing was
  // read.
  EXPECT_EQ(imported.error(), "open /nonexistent/export.json: No such file or directory");
}

}  // namespace
}  // namespace orvane
