#include "scan/scan_import_fast.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <deque>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/path.h"
#include "base/text_scan.h"
#include "base/utf8.h"
#include "scan/scan_import.h"
#include "scan/tree.h"

namespace orvane::import_detail {
namespace {

constexpr size_t kMaxNameBytes = 0x3FFF;          // what a tree's name record holds
constexpr size_t kMaxString = size_t{64} * 1024;  // the streaming reader's bound on one string
constexpr size_t kMaxNumber = 64;                 // and on one number
constexpr size_t kWindow = size_t{256} << 10;     // bytes a reader holds at once
// Bytes kept ahead of the reader at the start of every entry: an entry longer than this goes to
// the streaming reader.
constexpr size_t kAhead = size_t{128} << 10;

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
  uint64_t offsetOf(const char* p) const { return base_ + static_cast<uint64_t>(p - buf_.get()); }
  // p is the window's end and the file's.
  bool endsAt(const char* p) const { return eof_ && p == end(); }
  const char* end() const { return buf_.get() + end_; }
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

// A whole number as JSON writes it: its sign, its digits' value, whether that overflowed.
struct Whole {
  uint64_t value = 0;
  bool negative = false;
  bool overflow = false;
};

// Reads a number at p; false for anything but a whole number the streaming reader takes as one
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
// else the decoded bytes in `scratch`. False for what the streaming reader would refuse.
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

// Reads `word` at p; p stays where it was when the bytes differ.
bool readWord(const char*& p, const char* word) {
  const char* q = p;
  for (; *word; ++word, ++q)
    if (*q != *word) return false;
  p = q;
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
    // A key of plain ASCII; one with an escape or another byte goes to the streaming reader.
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

constexpr uint32_t kNoLink = UINT32_MAX;

// An entry read but not yet placed (see the streaming reader's).
// Small, as the threads hold many at once (folders of a hundred thousand files among them).
struct Kid {
  const char* name = nullptr;  // in the tree's name arena
  uint32_t nameOffset = 0;
  uint32_t childCount = 0;
  NodeId children = kNoNode;
  uint32_t time = 0;  // packed, as the tree keeps it
  uint64_t disk = 0, apparent = 0;
  uint32_t link = kNoLink;  // a file with several hard links: its PendingLink
  uint16_t nameSize = 0;
  bool otherVolume = false;
  bool excluded = false;
  std::string_view nameView() const { return {name, nameSize}; }
};
static_assert(sizeof(Kid) <= 48);

// Which file on disk a Kid with several links is. These and the Links are kept in deques: grown
// in steps of one small block, they leave nothing behind in the threads' allocators.
struct PendingLink {
  uint64_t device, inode;
  uint32_t links;
  // -1: `device` is the file's. u >= 0: the file's folder inherits its device from the folder
  // u levels above where its piece of the file began, which only the join knows.
  int32_t deviceUp;
};

// A folder's device: known, or inherited from outside the piece (as Kid::deviceUp).
struct Device {
  uint64_t value = 0;
  int32_t up = -1;
};

struct Frame {
  Kid self;
  Device device;
  std::vector<Kid> kids;
};

// A file with several links, placed, whose folders are not all in place yet; its bytes are its
// node's.
struct Link {
  NodeId id;
  uint32_t links;
  int32_t deviceUp;
  uint64_t device, inode;
};

// Gives the children `kids` of folder `self` their block in name order (allocator `a`), as the
// streaming reader's closeFrame does, and answers the folder as its parent's child; false for what
// the streaming reader refuses (two children of one name, a total beyond 64 bits).
bool placeKids(Tree& t, int a, const Kid& self, std::span<Kid> kids, Kid& folder,
               const std::deque<PendingLink>& pending, std::deque<Link>& links) {
  // Our own exports list children in name order already.
  bool sorted = true;
  for (size_t i = 1; i < kids.size() && sorted; ++i)
    sorted = kids[i - 1].nameView() < kids[i].nameView();
  if (!sorted) {
    std::sort(kids.begin(), kids.end(),
              [](const Kid& x, const Kid& y) { return x.nameView() < y.nameView(); });
    for (size_t i = 1; i < kids.size(); ++i)
      if (kids[i - 1].nameView() == kids[i].nameView()) return false;
  }
  const uint32_t count = static_cast<uint32_t>(kids.size());
  const NodeId block = count ? t.allocateBlock(a, count) : kNoNode;
  uint64_t disk = self.disk, apparent = self.apparent;  // the folder's own
  for (uint32_t i = 0; i < count; ++i) {
    const Kid& k = kids[i];
    const NodeId id = block + i;
    Node& n = *new (&t.node(id)) Node;
    n.name = k.nameOffset;
    n.liveSize.store(k.disk, std::memory_order_relaxed);
    n.liveApparent.store(k.apparent, std::memory_order_relaxed);
    t.setModTime(id, UnpackTime(k.time));
    if (t.isDir(n)) {
      t.setFirstChild(n, k.children);
      t.publishChildren(n, k.childCount);
    }
    for (uint32_t c = 0; c < k.childCount; ++c) t.node(k.children + c).parent = id;
    if (k.otherVolume) t.markOtherVolume(id);
    if (k.excluded) t.excluded().mark(id, ExcludedEntries::kUnknownPattern);
    // A file with several links is counted once the whole tree stands (see countLinks).
    if (k.link != kNoLink) {
      const PendingLink& l = pending[k.link];
      links.push_back({id, l.links, l.deviceUp, l.device, l.inode});
      continue;
    }
    if (__builtin_add_overflow(disk, k.disk, &disk) ||
        __builtin_add_overflow(apparent, k.apparent, &apparent))
      return false;
  }
  folder = self;
  folder.children = block;
  folder.childCount = count;
  folder.disk = disk;
  folder.apparent = apparent;
  return true;
}

// One stretch of the entries, from a comma between two entries (or the end of the top folder's
// info) to the next such comma or the end of the file, read on a thread of its own into the
// tree with allocator `a`. It starts inside a folder it does not know: entries there, and in the
// folders above it that it closes, are kept for the join (`ups`); folders it opens and closes
// are placed at once; the ones still open at its end go to the join too (TakeOpen).
class Piece {
 public:
  Piece(RandomBytes& bytes, Tree& tree, int a, uint64_t from, uint64_t to, bool last)
      : w_(bytes, from), tree_(tree), a_(a), to_(to), last_(last) {
    ups.emplace_back();
  }

  void Run() {
    try {
      kids_.reserve(size_t{1} << 16);  // address space; only what is filled takes memory
      ok = read();
    } catch (const std::bad_alloc&) {
      ok = false;  // the streaming reader says how far it came
    }
  }

  // The folders still open at the end, with their entries, outermost first.
  std::vector<Frame> TakeOpen() {
    std::vector<Frame> out;
    for (size_t i = 0; i < opened_.size(); ++i) {
      const size_t end = i + 1 < opened_.size() ? opened_[i + 1].begin : kids_.size();
      out.push_back({opened_[i].self, opened_[i].device,
                     std::vector<Kid>(kids_.begin() + static_cast<ptrdiff_t>(opened_[i].begin),
                                      kids_.begin() + static_cast<ptrdiff_t>(end))});
    }
    return out;
  }

  bool ok = false;
  std::vector<std::vector<Kid>> ups;  // ups[u]: entries of the folder u levels above the start
  std::deque<PendingLink> pending;    // of the Kids
  std::deque<Link> links;             // placed, in the order their folders closed
  // How many of `links` were placed when the folder above the start closed, per level: the join
  // counts a file with several links in the order one reader would (a group's bytes are those
  // of its first link).
  std::vector<size_t> linksAtClose;
  uint64_t entries = 0;
  // The most folders open (relative to the start, those closed above it counted off) when a
  // folder was opened: the join checks the nesting limit with it.
  int64_t deepestOpen = INT64_MIN;
  bool last() const { return last_; }

 private:
  bool read() {
    const char* p = w_.pos();
    for (;;) {
      w_.moveTo(p);
      w_.ensure();
      p = w_.pos();
      skipSpace(p);
      const uint64_t at = w_.offsetOf(p);
      if (!last_ && at >= to_) return at == to_;
      if (p == w_.end()) {
        if (w_.endsAt(p)) return last_;  // the join checks that the document ended here
        continue;                        // white space longer than the window
      }
      if (*p == ']') {
        ++p;
        if (!close()) return false;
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
  }

  bool close() {
    if (opened_.empty()) {
      // A folder above the start; in the last piece, the last of these is the document's end.
      linksAtClose.push_back(links.size());
      ups.emplace_back();
      return true;
    }
    const Open& o = opened_.back();
    Kid folder;
    if (!placeKids(tree_, a_, o.self, std::span<Kid>(kids_).subspan(o.begin), folder, pending,
                   links))
      return false;
    kids_.resize(o.begin);
    opened_.pop_back();
    kidsHere().push_back(folder);
    return true;
  }

  // The innermost open folder's entries are the last of kids_.
  std::vector<Kid>& kidsHere() { return opened_.empty() ? ups.back() : kids_; }

  bool entry(bool folder) {
    const Info& info = info_;
    ++entries;
    const bool dir = folder || info.mountPoint;
    uint8_t flags = dir ? Tree::kDir : 0;
    if (dir && info.readError) flags |= Tree::kRestricted;
    const bool linked = !dir && info.hardLinked && info.hasIno;
    if (linked) flags |= Tree::kLinked;
    Device device{info.dev, -1};
    if (!info.hasDev)
      device =
          opened_.empty() ? Device{0, static_cast<int32_t>(ups.size() - 1)} : opened_.back().device;
    Kid k;
    k.nameOffset = tree_.storeName(a_, info.name, flags);
    k.name = tree_.nameAt(k.nameOffset).data();
    k.nameSize = static_cast<uint16_t>(info.name.size());
    k.time = PackTime(info.mtime);
    k.otherVolume = info.otherVolume;
    k.excluded = info.excluded;
    // Another volume's mount point counts nothing; a folder counts its own blocks.
    if (!info.mountPoint) k.disk = info.dsize, k.apparent = info.asize;
    if (!dir) {
      if (linked) {
        k.link = static_cast<uint32_t>(pending.size());
        pending.push_back({device.value, info.ino,
                           static_cast<uint32_t>(
                               std::clamp<uint64_t>(info.nlink ? info.nlink : 2, 2, UINT32_MAX)),
                           device.up});
      }
    }
    if (!folder) {
      kidsHere().push_back(k);
      return true;
    }
    deepestOpen = std::max(
        deepestOpen, static_cast<int64_t>(opened_.size()) - static_cast<int64_t>(ups.size() - 1));
    opened_.push_back({k, device, kids_.size()});
    return true;
  }

  Window w_;
  Tree& tree_;
  const int a_;
  const uint64_t to_;
  const bool last_;
  Info info_;
  std::string scratch_;
  // The entries of every open folder, the innermost folder's last: one array that never shrinks
  // keeps the threads' allocators from holding what many short ones would leave behind.
  struct Open {
    Kid self;
    Device device;
    size_t begin;  // its first entry in kids_
  };
  std::vector<Open> opened_;
  std::vector<Kid> kids_;
};

// Where a piece may begin: the comma before an entry, found as a line that starts one (a raw line
// break lies between two tokens in any JSON). A guess in a file that is not what it seems only
// makes a piece fail, and the streaming reader reads the file.
uint64_t pieceStart(RandomBytes& bytes, uint64_t from, uint64_t size) {
  constexpr size_t kLook = size_t{64} * 1024;
  std::string buf(kLook, '\0');
  const size_t n = bytes.ReadAt(buf.data(), kLook, from);
  buf.resize(n);
  for (size_t i = buf.find(",\n"); i != std::string::npos; i = buf.find(",\n", i + 1)) {
    const std::string_view rest = std::string_view(buf).substr(i + 2);
    if (rest.starts_with("{\"name\":") || rest.starts_with("[{\"name\":")) return from + i;
  }
  return size;  // none near: this piece joins the one before
}

class QuickReader {
 public:
  QuickReader(RandomBytes& bytes, uint64_t start, uint64_t size, int pieces)
      : bytes_(bytes), start_(start), size_(size), pieces_(std::max(pieces, 1)) {}

  QuickTree Run() {
    QuickTree out;
    try {
      if (!document()) return out;
      if (!countLinks()) return out;
    } catch (const std::bad_alloc&) {
      return out;  // the streaming reader says how far it came
    }
    out.tree = std::move(tree_);
    out.entries = entries_;
    out.rootPath = std::move(rootPath_);
    return out;
  }

 private:
  bool document() {
    uint64_t first;  // just after the top folder's info
    Info info;
    {
      Window w(bytes_, start_);
      w.ensure();
      const char* p = w.pos();
      std::string scratch;
      skipSpace(p);
      if (*p != '{' || !readInfo(p, info, scratch) || !rootIsValid(info.name)) return false;
      rootPath_ = CleanPath(std::string(info.name));
      first = w.offsetOf(p);
    }
    tree_ = std::make_shared<Tree>(rootPath_, pieces_ + 1);
    Frame& root = stack_.emplace_back();
    root.self.nameOffset = tree_->node(tree_->root()).name;
    root.self.time = PackTime(info.mtime);
    root.self.disk = info.dsize;
    root.self.apparent = info.asize;
    root.device = {info.dev, -1};
    if (info.hasDev) tree_->setDevice(info.dev);
    entries_ = 1;

    std::vector<uint64_t> starts{first};
    for (int i = 1; i < pieces_; ++i) {
      const uint64_t guess = first + (size_ - first) / static_cast<uint64_t>(pieces_) * i;
      const uint64_t at = pieceStart(bytes_, std::max(guess, starts.back() + 1), size_);
      if (at < size_) starts.push_back(at);
    }
    std::vector<std::unique_ptr<Piece>> pieces;
    for (size_t i = 0; i < starts.size(); ++i) {
      const bool last = i + 1 == starts.size();
      pieces.push_back(std::make_unique<Piece>(bytes_, *tree_, static_cast<int>(i) + 1, starts[i],
                                               last ? size_ : starts[i + 1], last));
    }
    {
      std::vector<std::jthread> threads;
      for (size_t i = 1; i < pieces.size(); ++i) threads.emplace_back([&, i] { pieces[i]->Run(); });
      pieces[0]->Run();
    }
    for (auto& piece : pieces) {
      if (!piece->ok || !join(*piece)) return false;
      piece.reset();  // its entries are in the tree or on the stack now
    }
    return stack_.empty() && ended_;
  }

  // Joins a piece to the pieces before it: its entries in the folders it began in, its open
  // folders on the stack.
  bool join(Piece& piece) {
    const int64_t depth = static_cast<int64_t>(stack_.size());
    entries_ += piece.entries;
    if (depth + piece.deepestOpen >= static_cast<int64_t>(kMaxImportDepth)) return false;
    // The devices the piece's entries inherit, while the folders above its start are all open.
    auto device = [&](int32_t up) -> uint64_t {
      const int64_t at = depth - 1 - up;
      return at >= 0 ? stack_[static_cast<size_t>(at)].device.value : 0;
    };
    // The piece's files with several links that are still to place move to the join's list.
    auto settle = [&](Kid& k) {
      if (k.link == kNoLink) return;
      PendingLink l = piece.pending[k.link];
      if (l.deviceUp >= 0) l.device = device(l.deviceUp), l.deviceUp = -1;
      k.link = static_cast<uint32_t>(pending_.size());
      pending_.push_back(l);
    };
    for (Link& l : piece.links)
      if (l.deviceUp >= 0) l.device = device(l.deviceUp), l.deviceUp = -1;
    for (auto& kids : piece.ups)
      for (Kid& k : kids) settle(k);
    std::vector<Frame> open = piece.TakeOpen();
    for (Frame& f : open) {
      if (f.device.up >= 0) f.device = {device(f.device.up), -1};
      for (Kid& k : f.kids) settle(k);
    }
    size_t taken = 0;  // of the piece's links, in the order of all
    auto take = [&](size_t upTo) {
      links_.insert(links_.end(), piece.links.begin() + static_cast<ptrdiff_t>(taken),
                    piece.links.begin() + static_cast<ptrdiff_t>(upTo));
      taken = upTo;
    };
    for (size_t u = 0; u < piece.ups.size(); ++u) {
      std::vector<Kid>& kids = piece.ups[u];
      if (!kids.empty()) {
        if (stack_.empty()) return false;  // entries after the top folder's end
        auto& into = stack_.back().kids;
        into.insert(into.end(), kids.begin(), kids.end());
      }
      if (u + 1 == piece.ups.size()) break;
      take(piece.linksAtClose[u]);
      if (stack_.empty()) {
        // The document's ']': the last thing in the file, in the last piece.
        if (ended_ || !piece.last() || u + 2 != piece.ups.size()) return false;
        ended_ = true;
        continue;
      }
      if (!closeTop()) return false;
    }
    take(piece.links.size());
    for (Frame& f : open) {
      if (stack_.empty()) return false;
      stack_.push_back(std::move(f));
    }
    return true;
  }

  bool closeTop() {
    Kid folder;
    if (!placeKids(*tree_, 0, stack_.back().self, stack_.back().kids, folder, pending_, links_))
      return false;
    stack_.pop_back();
    if (!stack_.empty()) {
      stack_.back().kids.push_back(folder);
      return true;
    }
    Tree& t = *tree_;
    Node& root = t.node(t.root());
    root.liveSize.store(folder.disk, std::memory_order_relaxed);
    root.liveApparent.store(folder.apparent, std::memory_order_relaxed);
    t.setModTime(t.root(), UnpackTime(folder.time));
    t.setFirstChild(root, folder.children);
    for (uint32_t c = 0; c < folder.childCount; ++c) t.node(folder.children + c).parent = t.root();
    t.publishChildren(root, folder.childCount);
    return true;
  }

  // Files with several links, counted once in each folder above them now that every parent is
  // in place, in the order the streaming reader counts them.
  bool countLinks() {
    std::atomic<uint64_t> bytes{0}, apparent{0};
    std::atomic<int64_t> items{0};
    const Tree::Totals totals{bytes, apparent, items};
    for (const Link& l : links_) {
      const Bytes root = tree_->node(tree_->root()).sizes();
      const Bytes own = tree_->node(l.id).sizes();  // the file's, as stored
      if (own.disk > UINT64_MAX - root.disk || own.apparent > UINT64_MAX - root.apparent)
        return false;
      tree_->addHardLink(0, l.id, {l.device, l.inode, l.links}, own, totals);
    }
    return true;
  }

  RandomBytes& bytes_;
  const uint64_t start_, size_;
  const int pieces_;
  std::string rootPath_;
  std::shared_ptr<Tree> tree_;
  std::vector<Frame> stack_;  // the open folders, the top folder first
  bool ended_ = false;        // the document's ']' was read
  uint64_t entries_ = 0;
  std::deque<PendingLink> pending_;  // of the Kids on the stack
  std::deque<Link> links_;           // placed by the join
};

}  // namespace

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

QuickTree QuickImport(RandomBytes& bytes, uint64_t start, uint64_t size, int pieces) {
  return QuickReader(bytes, start, size, pieces).Run();
}

int QuickPieces(uint64_t size) {
  const int cores = static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
  return static_cast<int>(std::clamp<uint64_t>(size >> 25, 1, std::min(cores, 8)));
}

}  // namespace orvane::import_detail
