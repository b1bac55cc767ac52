// What the program knows of a tree that was read from an export file rather than scanned here.
#pragma once

#include <cstdint>
#include <string>

#include "scan/records.h"

namespace orvane {

struct ImportedScanInfo {
  /// The root path the file names: the key the tree is cached under.
  std::string rootPath;
  /// When the scan was made, from the file's metadata (Unix seconds), or kZeroTime.
  int64_t scanTime = kZeroTime;
  /// The program that wrote the file and its version, as the file says (may be empty).
  std::string progname;
  std::string progver;
  /// Files and folders in the tree, the top folder included.
  uint64_t entries = 0;
  /// Which import of this run the tree is, as the program names it (the page chooses an
  /// imported scan by it: two files may name the same root); empty when the program gave none.
  std::string scanId;
};

}  // namespace orvane
