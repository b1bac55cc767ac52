// Writing a scanned tree in the JSON export format of ncdu (which gdu reads and writes too), so a
// scan made here can be browsed by those tools or by this program on another machine.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "scan/records.h"

namespace orvane {

class Tree;

/// The format's major and minor version that we write. Minor 1 brought "mtime", which we know;
/// minor 2 only added "nlink", which our tree does not keep, so we claim no more than 1.
inline constexpr int kExportMajorVersion = 1;
inline constexpr int kExportMinorVersion = 1;

struct ExportInfo {
  /// The name of the top folder: its absolute path.
  std::string rootName;
  std::string progname = "orvane-scan";
  std::string progver;
  /// When the scan began (Unix seconds), or kZeroTime to leave it out.
  int64_t timestamp = kZeroTime;
};

/// Receives the export a piece at a time; an error ends the export with that error.
using ExportSink = std::function<Result<void>(std::string_view bytes)>;

/// Writes `tree` depth first, children in name order, in pieces of about a megabyte, never the
/// whole document at once. `progress`, when set, is told how many entries are written now and
/// then. Folders carry no size of their own (our tree keeps only what lies beneath them) and no
/// field the tree does not know: see docs/export-import.md.
Result<void> ExportTree(const Tree& tree, const ExportInfo& info, const ExportSink& sink,
                        const std::function<void(uint64_t)>& progress = {});

/// A sink that writes to a file descriptor (not closed).
ExportSink FdExportSink(int fd);

/// Appends a name as a JSON string the way the format's own writers do: valid UTF-8 as it is,
/// quote, backslash and control characters escaped, and bytes that are not UTF-8 written raw, so
/// the name reads back byte for byte.
void AppendExportName(std::string& out, std::string_view name);

}  // namespace orvane
