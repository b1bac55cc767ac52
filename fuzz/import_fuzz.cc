// The importer on any bytes: an export file from anywhere must fail cleanly or give a tree, and
// the quick reader (ImportScanText) must answer exactly what the streaming one does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_stream.h"
#include "scan/scan_import.h"
#include "scan/tree.h"

namespace {

void check(bool same) {
  if (!same) std::abort();
}

// Both trees alike in everything a listing reads.
void compare(const orvane::ImportedScan& a, const orvane::ImportedScan& b) {
  check(a.info.rootPath == b.info.rootPath && a.info.entries == b.info.entries &&
        a.info.scanTime == b.info.scanTime && a.info.progname == b.info.progname &&
        a.info.progver == b.info.progver);
  const orvane::Tree &x = *a.tree, &y = *b.tree;
  check(x.device() == y.device());
  std::vector<std::pair<orvane::NodeId, orvane::NodeId>> todo{{x.root(), y.root()}};
  while (!todo.empty()) {
    auto [i, j] = todo.back();
    todo.pop_back();
    const orvane::Node &n = x.node(i), &m = y.node(j);
    check(x.name(n) == y.name(m) && x.flags(n) == y.flags(m) && n.sizes() == m.sizes() &&
          x.modTime(i) == y.modTime(j) && x.isOtherVolume(i) == y.isOtherVolume(j) &&
          x.excluded().patternOf(i) == y.excluded().patternOf(j) &&
          x.linkCount(i) == y.linkCount(j));
    if (!x.isDir(n)) {
      check(x.fileKind(n) == y.fileKind(m));
      continue;
    }
    const uint32_t count = x.childCount(n);
    check(count == y.childCount(m));
    for (uint32_t c = 0; c < count; ++c) {
      check(x.node(x.firstChild(n) + c).parent == i && y.node(y.firstChild(m) + c).parent == j);
      todo.emplace_back(x.firstChild(n) + c, y.firstChild(m) + c);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  orvane::StringByteSource source(text);
  auto streamed = orvane::ImportScan(source);
  // In one to three pieces, as the length falls, so the joins of pieces are fuzzed too.
  auto quick = orvane::ImportScanText(text, static_cast<int>(size % 3) + 1);
  check(streamed.ok() == quick.ok());
  if (!streamed.ok()) {
    check(streamed.error() == quick.error());
    return 0;
  }
  compare(*streamed, *quick);
  return 0;
}
