// export_bench: export and import of a scan, for bench/export_import_benchmark.py to time.
//
//   export_bench export PATH FILE   scans PATH, then writes FILE; times both phases apart
//   export_bench import FILE        reads FILE into a tree
//
// Prints one line of JSON with the phases' wall milliseconds, the entries, the total and the peak
// resident memory of the process. Exits without freeing the tree, as the peers do.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench_support.h"
#include "scan/scan_export.h"
#include "scan/scan_import.h"
#include "scan/scanner.h"
#include "scan/tree.h"

namespace {

using orvane::bench::Clock;
using orvane::bench::MsSince;
using orvane::bench::PeakRssBytes;

// Entries of a tree, counted the way the scan counts items (the top folder included here).
uint64_t countEntries(const orvane::Tree& tree) {
  uint64_t n = 0;
  std::vector<orvane::NodeId> todo{tree.root()};
  while (!todo.empty()) {
    const orvane::Node& f = tree.node(todo.back());
    todo.pop_back();
    ++n;
    if (!tree.isDir(f)) continue;
    for (uint32_t i = 0; i < tree.childCount(f); ++i) todo.push_back(tree.firstChild(f) + i);
  }
  return n;
}

int doExport(const std::string& path, const std::string& file) {
  orvane::Scanner* scanner = new orvane::Scanner();
  orvane::ScanContext ctx;
  auto t0 = Clock::now();
  if (auto r = scanner->ScanDrive(ctx, path); !r) {
    std::fprintf(stderr, "scan failed: %s\n", r.error().c_str());
    return 1;
  }
  const double scanMs = MsSince(t0);
  auto tree = scanner->CachedTree(path);
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return 1;
  auto t1 = Clock::now();
  orvane::ExportInfo info{path, "export_bench", "0", 0};
  if (auto r = orvane::ExportTree(*tree, info, orvane::FdExportSink(fd)); !r) {
    std::fprintf(stderr, "export failed: %s\n", r.error().c_str());
    return 1;
  }
  ::close(fd);
  const double exportMs = MsSince(t1);
  std::printf(
      "{\"entries\":%llu,\"totalSize\":%llu,\"scanMs\":%.1f,\"exportMs\":%.1f,"
      "\"peakRssBytes\":%.0f}\n",
      static_cast<unsigned long long>(countEntries(*tree)),
      static_cast<unsigned long long>(tree->node(tree->root()).liveSize.load()), scanMs, exportMs,
      PeakRssBytes());
  return 0;
}

int doImport(const std::string& file) {
  auto t0 = Clock::now();
  auto imported = orvane::ImportScanFile(file);
  const double importMs = MsSince(t0);
  if (!imported) {
    std::fprintf(stderr, "import failed: %s\n", imported.error().c_str());
    return 1;
  }
  auto* keep = new std::shared_ptr<orvane::Tree>(imported->tree);
  std::printf("{\"entries\":%llu,\"totalSize\":%llu,\"importMs\":%.1f,\"peakRssBytes\":%.0f}\n",
              static_cast<unsigned long long>(imported->info.entries),
              static_cast<unsigned long long>((*keep)->node(0).liveSize.load()), importMs,
              PeakRssBytes());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage = "export_bench export PATH FILE | export_bench import FILE";
  std::string mode, first, second;
  orvane::bench::Args(kUsage)
      .Positional("export or import", &mode)
      .Positional("PATH or FILE", &first)
      .Positional("FILE", &second, false)
      .ParseOrExit(argc, argv);
  int rc = 2;
  if (mode == "export" && !second.empty()) {
    rc = doExport(first, second);
  } else if (mode == "import" && second.empty()) {
    rc = doImport(first);
  } else {
    std::fprintf(stderr, "usage: %s\n", kUsage);
  }
  std::fflush(stdout);
  _exit(rc);
}
