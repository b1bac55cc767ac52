// Reading an export file (ncdu's JSON format, as written by `ncdu -o`, `gdu -o` and
// `orvane-scan --export`) into the same in-memory tree a scan builds, so every listing works on it.
//
// The reader streams: it holds one token, the tree being built, and the not yet placed children
// of the folders on the current path. Input is not trusted: every failure is an error that names
// the byte offset, and no tree is returned unless the whole file was read. A file (and text in
// memory) is read by a quicker reader first, in pieces on several threads when it is large; it
// leaves any file it does not fully understand to the streaming reader (scan_import_fast.h).
//
// The tree keeps what a scan keeps. Per file: name, disk usage ("dsize"), modification time;
// per folder: name, modification time and whether it could not be read ("read_error"). A
// folder's total is the sum of the files beneath it, as in a scan: a folder's own "dsize" is not
// counted, and hard links count once per link. Entries that ncdu lists as excluded because they
// are mount points ("otherfs", "kernfs", "frmlnk") become folders without children.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/json_stream.h"
#include "base/result.h"
#include "scan/import_info.h"

namespace orvane {

class Tree;

/// The deepest folder nesting an import accepts.
inline constexpr size_t kMaxImportDepth = 65536;

struct ImportedScan {
  std::shared_ptr<Tree> tree;
  ImportedScanInfo info;
};

/// Reads a whole export from `source`.
Result<ImportedScan> ImportScan(ByteSource& source);
/// Reads the export in the file at `path` ("-" for standard input).
Result<ImportedScan> ImportScanFile(const std::string& path);
/// Reads a whole export held in memory; the same answer as ImportScan on it, sooner. `pieces`:
/// how many threads read it at once (0: as many as its size is worth, as for a file).
Result<ImportedScan> ImportScanText(std::string_view text, int pieces = 0);

}  // namespace orvane
