#include "scan/scan_import_fast.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "base/path.h"
#include "base/text_scan.h"
#include "base/utf8.h"
#include "scan/scan_import.h"
#include "scan/tree.h"

namespace orvane::import_detail {
namespace {

constexpr size_t kMaxNameBytes = 0x3FFF;     // what a tree's name record holds
constexpr size_t kMaxString = 64 * 1024;     // the careful reader's bound on one string
constexpr size_t kMaxNumber = 64;            // and on one number
constexpr size_t kWindow = size_t{1} << 20;  // bytes held at once
// Bytes kept ahead of the reader at the start of every entry: an entry longer than this goes to
// the careful reader.
constexpr size_t kAhead = size_t{256} << 10;

// Bytes that stand for themselves inside a string: all but the quote, the backslash and the
// control characters (the NUL the window ends with among them).
constexpr auto kPlain = [] {
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 256; ++c) t[c] = c != '"' && c != '\\';
  return t;
}();

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The file, a window of it at a time. The byte after the window is NUL, which no export holds
// outside a string and which ends every run the reader scans, so the reader needs no bounds
// check: it stops at the NUL and looks whether it is the window's end.
class Window {
 public:
  explicit Window(RandomBytes& bytes, uint64_t start)
      : bytes_(bytes), buf_(new char[kWindow + 1]), base_(start) {
    buf_[0] = '\0';
  }

  const char* pos() const { return buf_.get() + pos_; }
  const char* end() const { return buf_.get() + end_; }
  bool atEnd() const { return eof_ && pos_ == end_; }
  void moveTo(const char* p) { pos_ = static_cast<size_t>(p - buf_.get()); }

  // Makes at least kAhead bytes readable from pos() (fewer only at the end of the file).
  void ensure() {
    if (end_ - pos_ >= kAhead || eof_) return;
    std::memmove(buf_.get(), buf_.get() + pos_, end_ - pos_);
    base_ += pos_;
    end_ -= pos_;
    pos_ = 0;
    while (end_ < kWindow && !eof_) {
      const size_t n = bytes_.ReadAt(buf_.get() + end_, kWindow - end_, base_ + end_);
      if (n == 0) eof_ = true;
      end_ += n;
    }
    buf_[end_] = '\0';
  }

 private:
  RandomBytes& bytes_;
  std::unique_ptr<char[]> buf_;
  size_t pos_ = 0, end_ = 0;
  uint64_t base_;  // file offset of buf_[0]
  bool eof_ = false;
};

enum Field : uint8_t {
  kName,
  kDsize,
  kAsize,
  kDev,
  kIno,
  kNlink,
  kHlnkc,
  kMtime,
  kReadError,
  kExcluded,
  kNumber,
  kBool,
  kOther
};

Field classify(std::string_view k) {
  switch (k.size()) {
    case 3:
      if (k == "dev") return kDev;
      if (k == "ino") return kIno;
      return k == "uid" || k == "gid" ? kNumber : kOther;
    case 4:
      return k == "name" ? kName : k == "mode" ? kNumber : kOther;
    case 5:
      if (k == "dsize") return kDsize;
      if (k == "asize") return kAsize;
      if (k == "mtime") return kMtime;
      if (k == "nlink") return kNlink;
      return k == "hlnkc" ? kHlnkc : kOther;
    case 6:
      return k == "notreg" ? kBool : kOther;
    case 8:
      return k == "excluded" ? kExcluded : kOther;
    case 10:
      return k == "read_error" ? kReadError : kOther;
    default:
      return kOther;
  }
}

// What one info object says, as the careful reader reads it.
struct Info {
  std::string_view name;
  uint64_t dsize = 0;
  uint64_t asize = 0;
  uint64_t dev = 0;
  uint64_t ino = 0;
  uint64_t nlink = 0;
  int64_t mtime = kZeroTime;
  bool named = false;
  bool hasDev = false;
  bool hasIno = false;
  bool hardLinked = false;
  bool readError = false;
  bool mountPoint = false;
  bool otherVolume = false;
  bool excluded = false;
};

// A whole number as JSON writes it: its sign, its digits' value, whether that overflowed.
struct Whole {
  uint64_t value = 0;
  bool negative = false;
  bool overflow = false;
};

// Reads a number at p; false for anything but a whole number the careful reader takes as one
// token of at most kMaxNumber bytes.
bool readWhole(const char*& p, Whole& out) {
  const char* s = p;
  out = Whole{};
  if (*p == '-') out.negative = true, ++p;
  const char* first = p;
  while (*p >= '0' && *p <= '9') {
    const uint64_t d = static_cast<uint64_t>(*p - '0');
    out.overflow |= out.value > (UINT64_MAX - d) / 10;
    out.value = out.value * 10 + d;
    ++p;
  }
  const size_t n = static_cast<size_t>(p - first);
  if (n == 0 || (n > 1 && *first == '0') || static_cast<size_t>(p - s) > kMaxNumber) return false;
  return *p != '.' && *p != 'e' && *p != 'E';
}

// The signed value of a whole number, if it lies in [lo, hi].
bool wholeIn(const Whole& w, int64_t lo, int64_t hi, int64_t& out) {
  constexpr uint64_t kMax = static_cast<uint64_t>(INT64_MAX);
  if (w.overflow || w.value > kMax + (w.negative ? 1 : 0)) return false;
  out = w.negative ? static_cast<int64_t>(0 - w.value) : static_cast<int64_t>(w.value);
  return out >= lo && out <= hi;
}

bool readHex4(const char*& p, uint32_t& v) {
  v = 0;
  for (int k = 0; k < 4; ++k) {
    const int h = HexDigitValue(static_cast<unsigned char>(*p));
    if (h < 0) return false;
    ++p;
    v = v << 4 | static_cast<uint32_t>(h);
  }
  return true;
}

// Reads the string whose opening quote is at p: a view of the window when it holds no escape,
// else the decoded bytes in `scratch`. False for what the careful reader would refuse.
bool readString(const char*& p, std::string_view& out, std::string& scratch) {
  const char* s = ++p;
  while (kPlain[static_cast<unsigned char>(*p)]) ++p;
  if (*p == '"') {
    out = std::string_view(s, static_cast<size_t>(p - s));
    ++p;
    return out.size() <= kMaxString;
  }
  scratch.assign(s, static_cast<size_t>(p - s));
  for (;;) {
    const char* run = p;
    while (kPlain[static_cast<unsigned char>(*p)]) ++p;
    scratch.append(run, static_cast<size_t>(p - run));
    if (scratch.size() > kMaxString) return false;
    if (*p == '"') break;
    if (*p != '\\') return false;  // a control character, or the window's end
    ++p;
    switch (*p++) {
      case '"':
        scratch += '"';
        break;
      case '\\':
        scratch += '\\';
        break;
      case '/':
        scratch += '/';
        break;
      case 'b':
        scratch += '\b';
        break;
      case 'f':
        scratch += '\f';
        break;
      case 'n':
        scratch += '\n';
        break;
      case 'r':
        scratch += '\r';
        break;
      case 't':
        scratch += '\t';
        break;
      case 'u': {
        uint32_t v;
        if (!readHex4(p, v)) return false;
        if (v >= 0xD800 && v <= 0xDBFF) {
          uint32_t low;
          if (p[0] != '\\' || p[1] != 'u') return false;
          p += 2;
          if (!readHex4(p, low) || low < 0xDC00 || low > 0xDFFF) return false;
          AppendUtf8(scratch, 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00));
        } else if (v >= 0xDC80 && v <= 0xDCFF) {
          scratch += static_cast<char>(v - 0xDC00);  // a byte that is not UTF-8
        } else if (v >= 0xDC00 && v <= 0xDFFF) {
          return false;
        } else {
          AppendUtf8(scratch, v);
        }
        break;
      }
      default:
        return false;
    }
  }
  ++p;
  if (scratch.size() > kMaxString) return false;
  out = scratch;
  return true;
}

bool readWord(const char*& p, const char* word) {
  for (; *word; ++word, ++p)
    if (*p != *word) return false;
  return true;
}

void skipSpace(const char*& p) {
  while (isSpace(*p)) ++p;
}

// Skips a value of a field we do not keep: only a string, a whole number or a word.
bool skipValue(const char*& p, std::string& scratch) {
  std::string_view s;
  Whole w;
  switch (*p) {
    case '"':
      return readString(p, s, scratch);
    case 't':
      return readWord(p, "true");
    case 'f':
      return readWord(p, "false");
    case 'n':
      return readWord(p, "null");
    default:
      return (*p == '-' || (*p >= '0' && *p <= '9')) && readWhole(p, w);
  }
}

// Reads the info object whose '{' is at p. The name may lie in `scratch`.
bool readInfo(const char*& p, Info& info, std::string& scratch) {
  info = Info{};
  ++p;
  skipSpace(p);
  if (*p == '}') return false;  // no name
  for (;;) {
    if (*p != '"') return false;
    const char* k = ++p;
    // A key of plain ASCII; one with an escape or another byte goes to the careful reader.
    while (*p >= 0x20 && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) < 0x80) ++p;
    if (*p != '"') return false;
    const Field field = classify(std::string_view(k, static_cast<size_t>(p - k)));
    ++p;
    skipSpace(p);
    if (*p != ':') return false;
    ++p;
    skipSpace(p);
    switch (field) {
      case kName:
        if (*p != '"' || !readString(p, info.name, scratch)) return false;
        info.named = true;
        break;
      case kDsize:
      case kAsize:
      case kNlink:
      case kNumber: {
        Whole w;
        int64_t v;
        if (!readWhole(p, w) || !wholeIn(w, 0, INT64_MAX, v)) return false;
        if (field == kDsize) info.dsize = static_cast<uint64_t>(v);
        if (field == kAsize) info.asize = static_cast<uint64_t>(v);
        if (field == kNlink) info.nlink = static_cast<uint64_t>(v);
        break;
      }
      case kDev:
      case kIno: {
        Whole w;
        if (!readWhole(p, w) || w.negative || w.overflow) return false;
        if (field == kDev) info.dev = w.value, info.hasDev = true;
        if (field == kIno) info.ino = w.value, info.hasIno = true;
        break;
      }
      case kMtime: {
        Whole w;
        if (!readWhole(p, w) || !wholeIn(w, INT64_MIN + 1, INT64_MAX, info.mtime)) return false;
        break;
      }
      case kReadError:
      case kHlnkc:
      case kBool: {
        bool v;
        if (*p == 't' && readWord(p, "true")) {
          v = true;
        } else if (*p == 'f' && readWord(p, "false")) {
          v = false;
        } else {
          return false;
        }
        if (field == kReadError) info.readError = v;
        if (field == kHlnkc) info.hardLinked = v;
        break;
      }
      case kExcluded: {
        std::string_view s;
        std::string own;  // the name may be in scratch already
        if (*p != '"' || !readString(p, s, own)) return false;
        info.otherVolume = s == "otherfs" || s == "othfs";
        info.mountPoint = info.otherVolume || s == "kernfs" || s == "frmlnk";
        info.excluded = s == "pattern";
        break;
      }
      case kOther: {
        std::string own;
        if (!skipValue(p, own)) return false;
        break;
      }
    }
    skipSpace(p);
    if (*p == '}') break;
    if (*p != ',') return false;
    ++p;
    skipSpace(p);
  }
  ++p;
  return info.named;
}

bool nameIsValid(std::string_view name) {
  return !name.empty() && name.size() <= kMaxNameBytes && name != "." && name != ".." &&
         name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

bool rootIsValid(std::string_view name) {
  if (name.empty() || name[0] != '/' || name.find('\0') != std::string_view::npos) return false;
  for (size_t i = 0; i < name.size();) {
    size_t j = name.find('/', i);
    if (j == std::string_view::npos) j = name.size();
    const std::string_view part = name.substr(i, j - i);
    if (part == "." || part == "..") return false;
    i = j + 1;
  }
  return true;
}

// An entry read but not yet placed (see the careful reader's).
struct Kid {
  std::string_view name;  // in the tree's name arena
  uint32_t nameOffset;
  uint32_t childCount = 0;
  NodeId children = kNoNode;
  LinkedFile link;  // links > 0: a file with several hard links
  uint64_t disk = 0, apparent = 0;
  int64_t mtime = kZeroTime;
  bool otherVolume = false;
  bool excluded = false;
};

struct Frame {
  Kid self;
  uint64_t device = 0;
  std::vector<Kid> kids;
};

class QuickReader {
 public:
  QuickReader(RandomBytes& bytes, uint64_t start) : w_(bytes, start) {}

  QuickTree Run() {
    QuickTree out;
    try {
      if (!document()) return out;
      if (!countLinks()) return out;
    } catch (const std::bad_alloc&) {
      return out;  // the careful reader says how far it came
    }
    out.tree = std::move(tree_);
    out.entries = entries_;
    out.rootPath = std::move(rootPath_);
    return out;
  }

 private:
  bool document() {
    w_.ensure();
    const char* p = w_.pos();
    skipSpace(p);
    if (*p != '{' || !readInfo(p, info_, scratch_) || !rootIsValid(info_.name)) return false;
    rootPath_ = CleanPath(std::string(info_.name));
    tree_ = std::make_shared<Tree>(rootPath_, 1);
    Frame& root = pushFrame();
    root.self.nameOffset = tree_->node(tree_->root()).name;
    root.self.mtime = info_.mtime;
    root.self.disk = info_.dsize;
    root.self.apparent = info_.asize;
    root.device = info_.dev;
    if (info_.hasDev) tree_->setDevice(info_.dev);
    entries_ = 1;
    // After a folder's info or one of its entries: a comma and the next entry, or its end.
    for (;;) {
      w_.moveTo(p);
      w_.ensure();
      p = w_.pos();
      skipSpace(p);
      if (*p == ']') {
        ++p;
        if (!closeFrame()) return false;
        if (depth_ == 0) break;
        continue;
      }
      if (*p != ',') return false;
      ++p;
      skipSpace(p);
      const bool folder = *p == '[';
      if (folder) {
        ++p;
        skipSpace(p);
      }
      if (*p != '{' || !readInfo(p, info_, scratch_) || !nameIsValid(info_.name)) return false;
      if (!entry(folder)) return false;
    }
    // The document's ']', then only white space.
    skipSpace(p);
    if (*p != ']') return false;
    ++p;
    for (;;) {
      skipSpace(p);
      if (p != w_.end()) return false;
      w_.moveTo(p);
      if (w_.atEnd()) return true;
      w_.ensure();
      p = w_.pos();
    }
  }

  bool entry(bool folder) {
    const Info& info = info_;
    ++entries_;
    const bool dir = folder || info.mountPoint;
    uint8_t flags = dir ? Tree::kDir : 0;
    if (dir && info.readError) flags |= Tree::kRestricted;
    const bool linked = !dir && info.hardLinked && info.hasIno;
    if (linked) flags |= Tree::kLinked;
    const uint64_t device = info.hasDev ? info.dev : frames_[depth_ - 1].device;
    Kid k;
    k.nameOffset = tree_->storeName(0, info.name, flags);
    k.name = tree_->nameAt(k.nameOffset);
    k.mtime = info.mtime;
    k.otherVolume = info.otherVolume;
    k.excluded = info.excluded;
    // Another volume's mount point counts nothing; a folder counts its own blocks.
    if (!info.mountPoint) k.disk = info.dsize, k.apparent = info.asize;
    if (!dir) {
      k.children = Tree::fileKindSlot(info.name);
      if (linked)
        k.link = {device, info.ino,
                  static_cast<uint32_t>(
                      std::clamp<uint64_t>(info.nlink ? info.nlink : 2, 2, UINT32_MAX))};
    }
    if (!folder) {
      frames_[depth_ - 1].kids.push_back(k);
      return true;
    }
    if (depth_ >= kMaxImportDepth) return false;
    Frame& f = pushFrame();
    f.self = k;
    f.device = device;
    return true;
  }

  Frame& pushFrame() {
    if (frames_.size() == depth_) frames_.emplace_back();
    Frame& f = frames_[depth_++];
    f.kids.clear();
    return f;
  }

  // As the careful reader's: the children's block in name order, the folder to its parent.
  bool closeFrame() {
    Frame& f = frames_[depth_ - 1];
    std::vector<Kid>& kids = f.kids;
    // Our own exports list children in name order already.
    bool sorted = true;
    for (size_t i = 1; i < kids.size() && sorted; ++i) sorted = kids[i - 1].name < kids[i].name;
    if (!sorted) {
      std::sort(kids.begin(), kids.end(),
                [](const Kid& a, const Kid& b) { return a.name < b.name; });
      for (size_t i = 1; i < kids.size(); ++i)
        if (kids[i - 1].name == kids[i].name) return false;
    }
    Tree& t = *tree_;
    const uint32_t count = static_cast<uint32_t>(kids.size());
    const NodeId block = count ? t.allocateBlock(0, count) : kNoNode;
    uint64_t disk = f.self.disk, apparent = f.self.apparent;  // the folder's own
    for (uint32_t i = 0; i < count; ++i) {
      const Kid& k = kids[i];
      const NodeId id = block + i;
      Node& n = *new (&t.node(id)) Node;
      n.name = k.nameOffset;
      n.liveSize.store(k.disk, std::memory_order_relaxed);
      n.liveApparent.store(k.apparent, std::memory_order_relaxed);
      t.setModTime(id, k.mtime);
      n.children = k.children;
      n.childCount.store(k.childCount, std::memory_order_relaxed);
      for (uint32_t c = 0; c < k.childCount; ++c) t.node(k.children + c).parent = id;
      if (k.otherVolume) t.markOtherVolume(id);
      if (k.excluded) t.excluded().mark(id, ExcludedEntries::kUnknownPattern);
      // A file with several links is counted once the whole tree stands (see countLinks).
      if (k.link.links) {
        links_.push_back({id, k.link.links, k.link.device, k.link.inode});
        continue;
      }
      if (__builtin_add_overflow(disk, k.disk, &disk) ||
          __builtin_add_overflow(apparent, k.apparent, &apparent))
        return false;
    }
    Kid self = f.self;
    self.children = block;
    self.childCount = count;
    self.disk = disk;
    self.apparent = apparent;
    --depth_;
    if (kids.capacity() > 4096) std::vector<Kid>().swap(kids);
    if (depth_ == 0) {
      Node& root = t.node(t.root());
      root.liveSize.store(disk, std::memory_order_relaxed);
      root.liveApparent.store(apparent, std::memory_order_relaxed);
      t.setModTime(t.root(), self.mtime);
      root.children = block;
      for (uint32_t c = 0; c < count; ++c) t.node(block + c).parent = t.root();
      root.childCount.store(count, std::memory_order_release);
      return true;
    }
    frames_[depth_ - 1].kids.push_back(self);
    return true;
  }

  // Files with several links, counted once in each folder above them now that every parent is
  // in place, in the careful reader's order.
  bool countLinks() {
    std::atomic<uint64_t> bytes{0}, apparent{0};
    std::atomic<int64_t> items{0};
    const Tree::Totals totals{bytes, apparent, items};
    for (const Link& l : links_) {
      const Bytes root = tree_->node(tree_->root()).sizes();
      const Bytes own = tree_->node(l.id).sizes();  // the file's, as stored
      if (own.disk > UINT64_MAX - root.disk || own.apparent > UINT64_MAX - root.apparent)
        return false;
      tree_->addHardLink(l.id, {l.device, l.inode, l.links}, own, totals);
    }
    return true;
  }

  // A file with several links whose folders are not all in place yet; its bytes are its node's.
  struct Link {
    NodeId id;
    uint32_t links;
    uint64_t device, inode;
  };
  Window w_;
  Info info_;
  std::string scratch_;
  std::string rootPath_;
  std::shared_ptr<Tree> tree_;
  std::vector<Frame> frames_;
  size_t depth_ = 0;
  uint64_t entries_ = 0;
  std::vector<Link> links_;
};

}  // namespace

QuickTree QuickImport(RandomBytes& bytes, uint64_t start) {
  return QuickReader(bytes, start).Run();
}

}  // namespace orvane::import_detail
