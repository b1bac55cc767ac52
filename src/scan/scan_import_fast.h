// The quick reader of export files, behind ImportScanFile and ImportScanText.
//
// An export of ten million entries is most of a gigabyte of JSON, and the streaming reader
// (scan_import.cc, on JsonStreamReader) spends its time copying every key, name and number into
// a string before looking at it. This reader looks at the bytes where they lie, in a large
// window refilled from the file, and understands only the export as programs write it: known
// fields with plain values, whole numbers, names with or without escapes. Anything else (an
// unknown field holding an array, a fraction, a key with an escape, an entry longer than the
// window) and every fault makes it give up, and the streaming reader reads the file again from
// its first byte: so an error always comes with the streaming reader's message and offset, and a
// file either reader takes gives the same tree.
//
// A large file is read in pieces at once, one thread each, every piece from a line that begins
// an entry (a raw line break lies between tokens in any JSON, and every exporter writes one entry
// a line). A piece does not know which folder it begins in: it places the folders it opens and
// closes, and hands the entries of the folders it began in, and of those still open at its end,
// to the calling thread, which joins the pieces in their order as one reader would have read
// them. Each piece fills the tree with an allocator of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "scan/records.h"

namespace orvane {

class Tree;

namespace import_detail {

/// The bytes of an export at any offset.
class RandomBytes {
 public:
  virtual ~RandomBytes() = default;
  /// Reads up to `size` bytes at `offset` into `buf`: the count, 0 at the end or on a failure
  /// (the streaming reader, reading again, reports the failure).
  virtual size_t ReadAt(char* buf, size_t size, uint64_t offset) = 0;
};

/// The fields of an entry's info object that either reader looks at: kNumber and kBool are
/// checked and not kept, kOther is anything else.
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

/// Which field a key names; called for every member of every entry, so it looks at the length
/// first.
Field classify(std::string_view k);

/// What one entry's info object says. The name is the reader's: it lasts until the next entry.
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
  bool mountPoint = false;   // excluded as another or a kernel file system
  bool otherVolume = false;  // another file system mounted inside the tree
  bool excluded = false;     // left out by an exclusion pattern
  uint64_t offset = 0;       // where it begins in the file (the streaming reader's errors)
};

/// What the quick reader made of the entries of an export.
struct QuickTree {
  std::shared_ptr<Tree> tree;  // null: give the file to the streaming reader
  uint64_t entries = 0;
  std::string rootPath;
};

/// Reads the top folder, whose '[' ends just before `start`, with everything in it, and the end
/// of the document, `size` bytes long as far as is known. Up to `pieces` threads read stretches
/// of it at once (each starts at a line that begins an entry) and the calling thread joins them.
QuickTree QuickImport(RandomBytes& bytes, uint64_t start, uint64_t size, int pieces);

/// The pieces QuickImport is given for a file of `size` bytes: one per 32 MiB, at most one per
/// processor and eight.
int QuickPieces(uint64_t size);

}  // namespace import_detail
}  // namespace orvane
