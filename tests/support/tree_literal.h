// Trees for the query and removal tests without a disk: an export in ncdu's JSON format, written
// in the test, read by the importer into the tree a scan builds (ninja's VirtualFileSystem idea,
// on the program's own import path). A test that needs what only a walk gives (protected
// folders, folders' own blocks, a scan still running) keeps its real folders.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "base/json_stream.h"
#include "scan/scan_import.h"
#include "scan/scanner.h"
#include "scan/tree.h"

namespace orvane::testing {

/// The import of `folder`: the JSON array of an export's top folder, as ncdu writes it,
/// [{"name": "/the/root"}, {"name": "a.bin", "asize": 100, "dsize": 4096}, [{"name": "sub"}, ...]],
/// wrapped here in an export's head. A literal the importer refuses fails the test.
inline ImportedScan ImportNcduFolder(std::string_view folder) {
  const std::string text =
      R"([1,2,{"progname":"test","progver":"1","timestamp":0},)" + std::string(folder) + "]";
  StringByteSource source(text);
  auto scan = ImportScan(source);
  EXPECT_TRUE(scan.ok()) << scan.error();
  return scan ? std::move(*scan) : ImportedScan{std::make_shared<Tree>("/", 1), {}};
}

/// The tree of ImportNcduFolder(`folder`), cached in `scanner` as an imported scan so that
/// FindFolder, the listings and the removals answer from it.
inline std::shared_ptr<Tree> PlaceNcduFolder(Scanner& scanner, std::string_view folder) {
  ImportedScan scan = ImportNcduFolder(folder);
  auto placed = scanner.PlaceImportedTree(scan.tree, std::move(scan.info));
  EXPECT_TRUE(placed.ok()) << placed.error();
  return scan.tree;
}

/// The root path of a literal tree, spelled as TempDir is (path(), "/" a relative path), so a
/// test moved off the disk keeps its lines.
struct TreeRoot {
  std::string root;
  const std::string& path() const { return root; }
  std::string operator/(const std::string& rel) const { return root + "/" + rel; }
};

}  // namespace orvane::testing
