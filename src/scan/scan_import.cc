/*
 * Turns a JSON export into a Tree, trying a quick multi-threaded reader first and falling back to
 * a streaming one that also words the errors. The streaming Importer takes tokens one by one and
 * keeps a stack of open folders; when a folder closes, its children are sorted, given a block of
 * nodes and added up, and the folder passes to its parent as one more child. Files with several
 * hard links are set aside and counted after the top folder has closed, because that step needs
 * the parent links in place. The two readers must accept the same input and build the same tree,
 * so a change to a rule here has to be made in the quick reader too.
 */
#include "scan/scan_import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <new>
#include <vector>

#include "base/path.h"
#include "scan/scan_import_fast.h"
#include "scan/tree.h"

namespace orvane {
namespace {

// Equals 16383, the figure spelled out in checkName's message, so the two change together.
constexpr size_t kMaxNameBytes = 0x3FFF;  // what a tree's name record holds
// Bounds for the minor version, both included; head() compares the major version with 1 by itself.
constexpr int64_t kMinVersion = 0, kMaxVersion = 10000;

// One entry read but not yet placed: a folder's children get their block only when the folder
// closes, since only then is their number known.
struct Pending {
  // What Tree::storeName returned; nameAt turns it back into text, so no characters are held here.
  uint32_t name;
  uint32_t childCount = 0;
  // First node of the block that holds the children, which are children to children + childCount -
  // 1; kNoNode for a file or an empty folder.
  NodeId children = kNoNode;
  Bytes size;  // a folder's: its own until it closes, then its total
  int64_t mtime = kZeroTime;
  uint64_t offset = 0;  // where the entry starts in the file, for errors
  LinkedFile link;      // links > 0: a file with several hard links
  bool otherVolume = false;
  bool excluded = false;  // left out by an exclusion pattern
  uint64_t device = 0;    // a folder's, inherited by what it holds
};

// One folder on the current path: `self` is filled when it opens, `kids` grows as its files are
// read and its subfolders close.
struct Frame {
  Pending self;
  std::vector<Pending> kids;
};

using import_detail::Info;

using import_detail::classify;
using import_detail::Field;
using enum import_detail::Field;

// Good for one pass: Run and Head both read the source from where it stands and cannot go back, so
// an Importer serves one call of one of them.
class Importer {
 public:
  // Strings are bounded at 64 KiB. The depth leaves room for the outer array, kMaxImportDepth
  // folders, one folder too many and that folder's info object (1 + 65536 + 1 + 1 = 65539), so
  // tree() gets to report the excess with its own message.
  explicit Importer(ByteSource& source)
      : r_(source, JsonStreamReader::Limits{size_t{64} * 1024, kMaxImportDepth + 3}) {}

  Result<ImportedScan> Run() {
    try {
      if (auto ok = document(); !ok) return Error{ok.error()};
    } catch (const std::bad_alloc&) {
      return JsonStreamReader::ErrorAt("too many entries for memory", r_.tokenOffset());
    }
    // Has to follow document(): the parent links it relies on are complete once the top folder has
    // closed.
    if (auto ok = countLinks(); !ok) return Error{ok.error()};
    ImportedScan out;
    out.tree = std::move(tree_);
    out.info = std::move(info_);
    return out;
  }

  /// Reads the document up to the '[' that opens the top folder: the offset just after it.
  Result<uint64_t> Head() {
    if (auto ok = head(); !ok) return Error{ok.error()};
    // The token read last is the top folder's '[', so with that at byte 40 the answer is 41, where
    // white space may still come before the '{'.
    return r_.tokenOffset() + 1;
  }
  // After Head this holds what the metadata gave; rootPath and entries are filled in by tree(),
  // which Head does not call.
  const ImportedScanInfo& info() const { return info_; }

 private:
  // Blames the token read last; errors about a whole entry use the offset of its '{' instead.
  Error at(std::string_view what) const {
    return JsonStreamReader::ErrorAt(what, r_.tokenOffset());
  }

  JsonNext next() { return r_.Next(); }

  Result<int64_t> integer(std::string_view field, int64_t lo, int64_t hi) {
    const int64_t v = r_.intValue();
    if (!r_.numberIsInt() || v < lo || v > hi)
      return at("\"" + std::string(field) + "\" is not a whole number from " + std::to_string(lo) +
                " to " + std::to_string(hi));
    return v;
  }

  Result<void> head() {
    auto t = next();
    if (!t) return Error{t.error()};
    if (*t != JsonToken::kBeginArray) return at("not an export file: expected '['");
    t = next();
    if (!t) return Error{t.error()};
    if (*t != JsonToken::kNumber) return at("not an export file: expected the major version");
    // The number's own text is parsed so that the message can quote it as written; `major` is
    // looked at only when the parse succeeded.
    if (int64_t major; !ParseJsonInt(r_.text(), major) || major != 1)
      return at("unsupported major version " + r_.text() + " (only 1 is known)");
    t = next();
    if (!t) return Error{t.error()};
    if (*t != JsonToken::kNumber) return at("not an export file: expected the minor version");
    // The value itself is dropped: a newer minor version may bring new fields, and infoObject
    // skips the ones it does not know.
    if (auto minor = integer("minor version", kMinVersion, kMaxVersion); !minor)
      return Error{minor.error()};
    if (auto ok = metadata(); !ok) return ok;
    t = next();
    if (!t) return Error{t.error()};
    if (*t != JsonToken::kBeginArray) return at("expected the top folder");
    return Ok();
  }

  Result<void> document() {
    if (auto ok = head(); !ok) return ok;
    if (auto ok = tree(); !ok) return ok;
    auto t = next();
    if (!t) return Error{t.error()};
    if (*t != JsonToken::kEndArray) return at("expected ']' after the top folder");
    t = next();
    if (!t) return Error{t.error()};
    return Ok();  // Next answers kEnd only when nothing but white space follows
  }

  Result<void> metadata() {
    auto t = next();
    if (!t) return Error{t.error()};
    if (*t != JsonToken::kBeginObject) return at("expected the metadata object");
    for (;;) {
      t = next();
      if (!t) return Error{t.error()};
      if (*t == JsonToken::kEndObject) return Ok();
      if (!r_.textIsUtf8()) return at("key is not UTF-8");
      // A copy, because the next token replaces r_.text() and the key is still needed to choose
      // the branch.
      const std::string key = r_.text();
      t = next();
      if (!t) return Error{t.error()};
      // A timestamp that is not a number falls through to SkipValue, like an unknown key, and is
      // no error.
      if (key == "timestamp" && *t == JsonToken::kNumber) {
        // Metadata is free-form: a timestamp we cannot read leaves the date unknown.
        int64_t v;
        if (ParseJsonInt(r_.text(), v) && v != kZeroTime) info_.scanTime = v;
      } else if ((key == "progname" || key == "progver") && *t == JsonToken::kString) {
        if (!r_.textIsUtf8()) return at("\"" + key + "\" is not UTF-8");
        (key == "progname" ? info_.progname : info_.progver) = r_.text();
      } else if (auto ok = r_.SkipValue(*t); !ok) {
        return ok;
      }
    }
  }

  // Reads the members of an info object whose '{' was just read.
  Result<void> infoObject(Info& info) {
    // tree() passes the same Info for every entry, so without this reset a field missing here
    // would keep the previous entry's value.
    info = Info{};
    // Offset of the '{', which later errors about this entry report.
    info.offset = r_.tokenOffset();
    for (;;) {
      auto t = next();
      if (!t) return Error{t.error()};
      if (*t == JsonToken::kEndObject) break;
      if (!r_.textIsUtf8()) return at("key is not UTF-8");
      const std::string& k = r_.text();
      const Field field = classify(k);
      const std::string key = field == kOther ? std::string() : k;  // r_.text() moves on
      t = next();
      if (!t) return Error{t.error()};
      const JsonToken v = *t;
      auto wrongType = [&](const char* type) { return at("\"" + key + "\" must be " + type); };
      switch (field) {
        case kName:
          if (v != JsonToken::kString) return wrongType("a string");
          // info.name is a view of name_, so it holds only until the next entry's name is read;
          // the caller must store the name before that.
          name_ = r_.text();
          info.name = name_;
          info.named = true;
          break;
        // kNumber fields are checked for type and range, then dropped.
        case kDsize:
        case kAsize:
        case kDev:
        case kIno:
        case kNlink:
        case kNumber: {
          if (v != JsonToken::kNumber) return wrongType("a number");
          // Devices and inodes are whole numbers of 64 bits; sizes stay below 2^63.
          uint64_t n = 0;
          // from_chars into an unsigned type refuses a minus sign, and the check of `end` refuses
          // fractions and exponents: for "12.5" it stops at the '.', short of the text's end.
          if (field == kDev || field == kIno) {
            const std::string& text = r_.text();
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
            if (ec != std::errc() || end != text.data() + text.size())
              return wrongType("a whole number of 64 bits");
          } else {
            auto i = integer(key, 0, INT64_MAX);
            if (!i) return Error{i.error()};
            n = static_cast<uint64_t>(*i);
          }
          if (field == kDsize) info.dsize = n;
          if (field == kAsize) info.asize = n;
          if (field == kDev) info.dev = n, info.hasDev = true;
          if (field == kIno) info.ino = n, info.hasIno = true;
          if (field == kNlink) info.nlink = n;
          break;
        }
        case kMtime: {
          if (v != JsonToken::kNumber) return wrongType("a number");
          auto n = integer(key, INT64_MIN + 1, INT64_MAX);
          if (!n) return Error{n.error()};
          info.mtime = *n;
          break;
        }
        case kReadError:
        case kHlnkc:
        case kBool:
          // kBool fields are checked for their type alone; nothing is kept of them.
          if (v != JsonToken::kTrue && v != JsonToken::kFalse) return wrongType("true or false");
          if (field == kReadError) info.readError = v == JsonToken::kTrue;
          if (field == kHlnkc) info.hardLinked = v == JsonToken::kTrue;
          break;
        case kExcluded:
          if (v != JsonToken::kString) return wrongType("a string");
          // Two spellings mean another file system. Kernel file systems and firmlinks also count
          // as mount points but do not set otherVolume, and a reason not listed here leaves all
          // three flags false, so the entry is read as an ordinary one.
          info.otherVolume = r_.text() == "otherfs" || r_.text() == "othfs";
          info.mountPoint = info.otherVolume || r_.text() == "kernfs" || r_.text() == "frmlnk";
          info.excluded = r_.text() == "pattern";
          break;
        case kOther:
          if (auto ok = r_.SkipValue(v); !ok) return ok;
          break;
      }
    }
    // Can be checked only at the end, as the members may come in any order.
    if (!info.named) return JsonStreamReader::ErrorAt("entry without a name", info.offset);
    return Ok();
  }

  // An entry's name must be a single path component. Bytes that are not UTF-8 pass, since file
  // names may hold them. The length limit is inclusive: 16383 bytes pass, 16384 do not.
  Result<void> checkName(std::string_view name, uint64_t offset) {
    auto bad = [&](std::string_view why) { return JsonStreamReader::ErrorAt(why, offset); };
    if (name.empty()) return bad("empty name");
    if (name.size() > kMaxNameBytes) return bad("name longer than 16383 bytes");
    if (name == "." || name == "..")
      return bad("name \"" + std::string(name) + "\" is not allowed");
    if (name.find('/') != std::string_view::npos) return bad("name contains \"/\"");
    if (name.find('\0') != std::string_view::npos) return bad("name contains a NUL byte");
    return Ok();
  }

  // Unlike an entry's name, this one is a whole path. For "/a/../b" the parts are "", "a" and
  // "..", and the third is refused. Empty parts, from the leading or a doubled slash, pass.
  Result<void> checkRoot(std::string_view name, uint64_t offset) {
    auto bad = [&](std::string_view why) { return JsonStreamReader::ErrorAt(why, offset); };
    if (name.empty() || name[0] != '/') return bad("the top folder's name is not an absolute path");
    if (name.find('\0') != std::string_view::npos) return bad("name contains a NUL byte");
    for (size_t i = 0; i < name.size();) {
      size_t j = name.find('/', i);
      if (j == std::string_view::npos) j = name.size();
      std::string_view part(name.data() + i, j - i);
      if (part == "." || part == "..")
        return bad("the top folder's path contains \"" + std::string(part) + "\"");
      i = j + 1;
    }
    return Ok();
  }

  // Reads the top folder, whose '[' was just read, and everything in it.
  Result<void> tree() {
    auto t = next();
    if (!t) return Error{t.error()};
    if (*t != JsonToken::kBeginObject) return at("a folder must begin with its info object");
    Info info;
    if (auto ok = infoObject(info); !ok) return ok;
    // Runs on the name as written, before CleanPath gets to change it.
    if (auto ok = checkRoot(info.name, info.offset); !ok) return ok;
    info_.rootPath = CleanPath(info.name);
    // One allocator is enough for this single-threaded reader, hence the 0 passed to storeName and
    // allocateBlock below.
    tree_ = std::make_shared<Tree>(info_.rootPath, 1);
    Frame& root = pushFrame();
    // The tree already has its root node and name; the root's sizes, time and children are written
    // when its frame closes.
    root.self.name = tree_->node(tree_->root()).name;
    root.self.mtime = info.mtime;
    root.self.offset = info.offset;
    root.self.size = {info.dsize, info.asize};
    root.self.device = info.dev;
    if (info.hasDev) tree_->setDevice(info.dev);
    entries_ = 1;

    // An explicit stack rather than recursion, so deep nesting costs heap and not call stack. The
    // loop ends when closeFrame pops the top folder.
    while (depth_ > 0) {
      t = next();
      if (!t) return Error{t.error()};
      if (*t == JsonToken::kEndArray) {
        if (auto ok = closeFrame(); !ok) return ok;
        continue;
      }
      const bool folder = *t == JsonToken::kBeginArray;
      if (folder) {
        t = next();
        if (!t) return Error{t.error()};
        if (*t != JsonToken::kBeginObject) return at("a folder must begin with its info object");
      } else if (*t != JsonToken::kBeginObject) {
        return at("expected a file or a folder");
      }
      if (auto ok = infoObject(info); !ok) return ok;
      if (auto ok = checkName(info.name, info.offset); !ok) return ok;
      ++entries_;
      // A mount point may be written as a bare object, without an array; it still becomes a
      // folder, one with no children.
      const bool dir = folder || info.mountPoint;
      uint8_t flags = dir ? Tree::kDir : 0;
      if (dir && info.readError) flags |= Tree::kRestricted;
      // Links are matched by device and inode, so a file marked as hard linked but lacking an
      // inode is counted like any other file.
      if (!dir && info.hardLinked && info.hasIno) flags |= Tree::kLinked;
      Pending p;
      // The flags are stored along with the name: closeFrame gives a new node its name and can
      // then ask isDir about it.
      p.name = tree_->storeName(0, info.name, flags);
      p.mtime = info.mtime;
      p.offset = info.offset;
      p.otherVolume = info.otherVolume;
      p.excluded = info.excluded;
      // The parent's value was itself resolved when the parent opened, so looking one level up is
      // enough however far above the device was given.
      p.device = info.hasDev ? info.dev : frames_[depth_ - 1].self.device;
      // Another volume's mount point counts nothing; a folder counts its own blocks.
      if (!info.mountPoint) p.size = {info.dsize, info.asize};
      if (!dir) {
        // At least 2, since closeFrame takes links > 0 as the mark of such a file: a missing nlink
        // or 1 becomes 2, and 5 stays 5.
        if (info.hardLinked && info.hasIno)
          p.link = {p.device, info.ino,
                    static_cast<uint32_t>(
                        std::clamp<uint64_t>(info.nlink ? info.nlink : 2, 2, UINT32_MAX))};
      }
      if (folder) {
        // depth_ counts the top folder, so 65536 folders may be open at once and the next one is
        // refused.
        if (depth_ >= kMaxImportDepth)
          return JsonStreamReader::ErrorAt(
              "folders nested deeper than " + std::to_string(kMaxImportDepth) + " levels",
              info.offset);
        pushFrame().self = p;
      } else {
        frames_[depth_ - 1].kids.push_back(p);
      }
    }
    info_.entries = entries_;
    return Ok();
  }

  // Frames of closed folders are reused to spare allocations, which is why leftover kids are
  // cleared. The caller must fill in `self`, and the reference lasts only until the next
  // pushFrame, which may move the frames.
  Frame& pushFrame() {
    if (frames_.size() == depth_) frames_.emplace_back();
    Frame& f = frames_[depth_++];
    f.kids.clear();
    return f;
  }

  // Gives the children of the innermost open folder their block, in name order, and hands the
  // folder itself to its parent.
  Result<void> closeFrame() {
    Frame& f = frames_[depth_ - 1];
    std::vector<Pending>& kids = f.kids;
    const Tree& t = *tree_;
    std::sort(kids.begin(), kids.end(), [&](const Pending& a, const Pending& b) {
      return t.nameAt(a.name) < t.nameAt(b.name);
    });
    // Sorting has put equal names side by side, so comparing neighbours finds every duplicate. The
    // sort may swap equal names, so the larger offset is taken to point at the later entry in the
    // file.
    for (size_t i = 1; i < kids.size(); ++i) {
      if (t.nameAt(kids[i - 1].name) == t.nameAt(kids[i].name))
        return JsonStreamReader::ErrorAt("duplicate name in one folder",
                                         std::max(kids[i - 1].offset, kids[i].offset));
    }
    const uint32_t count = static_cast<uint32_t>(kids.size());
    const NodeId block = count ? tree_->allocateBlock(0, count) : kNoNode;
    // Disk and apparent sizes are summed apart: a folder of 4096 bytes with files of 100 and 200
    // comes to 4396.
    Bytes total = f.self.size;  // the folder's own
    for (uint32_t i = 0; i < count; ++i) {
      const Pending& k = kids[i];
      const NodeId id = block + i;
      // Starts the node from its default state, whatever the block's memory held.
      Node& n = *new (&tree_->node(id)) Node;
      n.name = k.name;
      n.liveSize.store(k.size.disk, std::memory_order_relaxed);
      n.liveApparent.store(k.size.apparent, std::memory_order_relaxed);
      tree_->setModTime(id, k.mtime);
      if (tree_->isDir(n)) {
        tree_->setFirstChild(n, k.children);
        tree_->publishChildren(n, k.childCount);
      }
      // The child's own children were placed when it closed, before it had a node id; now that the
      // id is known they can point to it.
      for (uint32_t c = 0; c < k.childCount; ++c) tree_->node(k.children + c).parent = id;
      if (k.otherVolume) tree_->markOtherVolume(id);
      if (k.excluded) tree_->excluded().mark(id, ExcludedEntries::kUnknownPattern);
      // A file with several links is counted once the whole tree stands (see Run).
      if (k.link.links) {
        // Left out of the total here, or a file with two names below a folder would be counted
        // there twice.
        links_.push_back({id, k.link, k.size});
        continue;
      }
      // Stops at the first sum that does not fit in 64 bits instead of letting it wrap, and names
      // the folder rather than the child.
      if (__builtin_add_overflow(total.disk, k.size.disk, &total.disk) ||
          __builtin_add_overflow(total.apparent, k.size.apparent, &total.apparent))
        return JsonStreamReader::ErrorAt("folder total above 2^64 - 1 bytes", f.self.offset);
    }
    Pending self = f.self;
    self.children = block;
    self.childCount = count;
    self.size = total;
    --depth_;
    // The frame stays for reuse, so a very large folder's array is given back; smaller ones are
    // kept to save allocations.
    if (kids.capacity() > 4096) std::vector<Pending>().swap(kids);
    // The top folder has no parent frame to go to, so its node is completed here. The child count
    // is published last, after the block and the parent links are set.
    if (depth_ == 0) {
      Node& root = tree_->node(tree_->root());
      root.liveSize.store(total.disk, std::memory_order_relaxed);
      root.liveApparent.store(total.apparent, std::memory_order_relaxed);
      tree_->setModTime(tree_->root(), self.mtime);
      tree_->setFirstChild(root, block);
      for (uint32_t c = 0; c < count; ++c) tree_->node(block + c).parent = tree_->root();
      tree_->publishChildren(root, count);
      return Ok();
    }
    frames_[depth_ - 1].kids.push_back(self);
    return Ok();
  }

  // Files with several links, counted once in each folder above them now that every parent is
  // in place. A total beyond 64 bits is refused like a folder's.
  Result<void> countLinks() {
    // addHardLink needs running totals to add to; nothing reads these afterwards.
    std::atomic<uint64_t> bytes{0}, apparent{0};
    std::atomic<int64_t> items{0};
    const Tree::Totals totals{bytes, apparent, items};
    // The root holds at least what any folder does, so a total that fits there fits everywhere.
    for (const auto& l : links_) {
      // Read again for every link, because the previous addHardLink may have raised the root's
      // sizes.
      const Bytes root = tree_->node(tree_->root()).sizes();
      // Subtracting from the maximum cannot wrap as adding could: with 10 bytes of room left, a
      // link of 10 passes and one of 11 is refused.
      if (l.bytes.disk > UINT64_MAX - root.disk || l.bytes.apparent > UINT64_MAX - root.apparent)
        return JsonStreamReader::ErrorAt("folder total above 2^64 - 1 bytes", 0);
      tree_->addHardLink(0, l.id, l.identity, l.bytes, totals);
    }
    links_.clear();
    return Ok();
  }

  struct Link {
    NodeId id;
    LinkedFile identity;
    Bytes bytes;
  };
  // In the order their folders closed. The quick reader keeps the same order, because the first
  // link of a group decides the bytes counted for it.
  std::vector<Link> links_;
  JsonStreamReader r_;
  std::string name_;  // the name of the entry read last
  std::shared_ptr<Tree> tree_;
  ImportedScanInfo info_;
  // Only the first depth_ frames are open; those after them wait to be reused.
  std::vector<Frame> frames_;
  size_t depth_ = 0;
  uint64_t entries_ = 0;
};

}  // namespace

Result<ImportedScan> ImportScan(ByteSource& source) { return Importer(source).Run(); }

namespace {

/// Opens an export for reading. Only a regular file is taken: opening a FIFO without a writer
/// would wait forever, and a device or folder would read forever or not at all, so the file
/// is opened without blocking and checked before anything is read.
Result<int> openRegularFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return Error{"open " + path + ": " + std::strerror(errno)};
  struct stat st {};
  // Asks about the open descriptor and not the path, so the file checked is the file read, even if
  // the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Error{"open " + path + ": not a regular file"};
  }
  // Non-blocking mode was wanted for the open alone.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

// The quick reader first (scan_import_fast.h), the streaming one on a fresh source when the quick
// one gives up.
template <typename Fresh>
Result<ImportedScan> quickOrStreaming(import_detail::RandomBytes& bytes, uint64_t size, int pieces,
                                      Fresh fresh) {
  ImportedScan out;
  Result<uint64_t> start = uint64_t{0};
  {
    // This first source serves to read the metadata and find where the top folder starts; it is
    // gone before the next one is made, as both may share a descriptor.
    auto source = fresh();
    Importer head(*source);
    start = head.Head();
    out.info = head.info();
  }
  // A head that cannot be read is not reported here: the streaming reader meets the same error
  // again and returns it.
  if (start) {
    auto quick = import_detail::QuickImport(bytes, *start, size, pieces);
    // No tree means the quick reader gave up, for whatever reason. Otherwise the program name,
    // version and scan time come from the head, and the root path and entry count from the quick
    // reader.
    if (quick.tree) {
      out.tree = std::move(quick.tree);
      out.info.rootPath = std::move(quick.rootPath);
      out.info.entries = quick.entries;
      return out;
    }
  }
  auto source = fresh();
  return ImportScan(*source);
}

// Does not own the descriptor. pread leaves the file position alone, so several threads can read
// through one object at once.
class FileBytes : public import_detail::RandomBytes {
 public:
  explicit FileBytes(int fd) : fd_(fd) {}
  size_t ReadAt(char* buf, size_t size, uint64_t offset) override {
    for (;;) {
      const ssize_t n = ::pread(fd_, buf, size, static_cast<off_t>(offset));
      if (n >= 0) return static_cast<size_t>(n);
      // An interrupted read is tried again. Other failures look like the end of the file, so a
      // document cut short that way makes the quick reader give up.
      if (errno != EINTR) return 0;
    }
  }

 private:
  int fd_;
};

// Keeps a view, so the text must outlive this object.
class TextBytes : public import_detail::RandomBytes {
 public:
  explicit TextBytes(std::string_view text) : text_(text) {}
  size_t ReadAt(char* buf, size_t size, uint64_t offset) override {
    // Also keeps the subtraction below from wrapping. With 10 bytes of text, 8 asked for at offset
    // 6 give 4.
    if (offset >= text_.size()) return 0;
    const size_t n = std::min<size_t>(size, text_.size() - offset);
    std::memcpy(buf, text_.data() + offset, n);
    return n;
  }

 private:
  std::string_view text_;
};

}  // namespace

// A negative `pieces` is treated like 0.
Result<ImportedScan> ImportScanText(std::string_view text, int pieces) {
  TextBytes bytes(text);
  return quickOrStreaming(bytes, text.size(),
                          pieces > 0 ? pieces : import_detail::QuickPieces(text.size()),
                          [&] { return std::make_unique<StringByteSource>(text); });
}

Result<ImportedScan> ImportScanFile(const std::string& path) {
  if (path == "-") {  // standard input, whatever it is: read once, carefully
    // Standard input may be a pipe, which can be neither rewound nor read at an offset, so the
    // quick reader is not tried.
    FdByteSource source(0);
    return ImportScan(source);
  }
  auto opened = openRegularFile(path);
  if (!opened.ok()) return Error{opened.error()};
  const int fd = *opened;
  FileBytes bytes(fd);
  struct stat st {};
  // Used to choose the number of pieces and where to cut: 100 MiB gives 3, if there are that many
  // cores. Should fstat fail, the 0 gives one piece, which reads until the file ends.
  const uint64_t size = ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  // Rewinds before each source, since the one that read the head has moved the shared file
  // position.
  auto result = quickOrStreaming(bytes, size, import_detail::QuickPieces(size), [&] {
    ::lseek(fd, 0, SEEK_SET);
    return std::make_unique<FdByteSource>(fd);
  });
  ::close(fd);
  return result;
}

}  // namespace orvane
