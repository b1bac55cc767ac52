// Helpers for the export and import tests: export to a string, import from one, compare trees.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/json_stream.h"
#include "scan/scan_export.h"
#include "scan/scan_import.h"
#include "scan/tree.h"

namespace orvane::testing {

inline std::string ExportToString(const Tree& tree, const ExportInfo& info) {
  std::string out;
  auto ok = ExportTree(tree, info, [&](std::string_view bytes) -> Result<void> {
    out.append(bytes);
    return Ok();
  });
  EXPECT_TRUE(ok.ok()) << ok.error();
  return out;
}

inline Result<ImportedScan> ImportString(std::string_view text) {
  StringByteSource source(text);
  return ImportScan(source);
}

/// Fails the test where two trees differ in names, kinds, sizes, item counts or dates.
inline void ExpectSameTree(const Tree& a, const Tree& b, bool compareTimes = true) {
  struct Pair {
    NodeId x, y;
    std::string path;
  };
  std::vector<Pair> todo{{a.root(), b.root(), a.rootPath()}};
  while (!todo.empty()) {
    Pair p = todo.back();
    todo.pop_back();
    const Node& x = a.node(p.x);
    const Node& y = b.node(p.y);
    ASSERT_EQ(a.flags(x), b.flags(y)) << p.path;
    ASSERT_EQ(x.liveSize.load(), y.liveSize.load()) << p.path;
    if (compareTimes) {
      ASSERT_EQ(a.modTime(p.x), b.modTime(p.y)) << p.path;
    }
    const uint32_t n = a.childCount(x);
    ASSERT_EQ(n, b.childCount(y)) << p.path;
    for (uint32_t i = 0; i < n; ++i) {
      std::string_view nx = a.name(a.node(a.firstChild(x) + i)),
                       ny = b.name(b.node(b.firstChild(y) + i));
      ASSERT_EQ(nx, ny) << p.path;
      todo.push_back({a.firstChild(x) + i, b.firstChild(y) + i, p.path + "/" + std::string(nx)});
    }
  }
}

}  // namespace orvane::testing
