// kept_bench: keeping a scan and opening it again, for bench/kept_benchmark.py to time.
//
//   kept_bench keep PATH FOLDER   scans PATH, then keeps it in FOLDER; times the keep alone
//   kept_bench open FOLDER ID     opens the kept scan ID until its top listing is ready
//
// Prints one line of JSON. Exits without freeing the tree, as the other benchmarks do.
#include <chrono>
#include <cstdio>
#include <string>

#include "bench_support.h"
#include "history/kept_store.h"
#include "scan/scanner.h"
#include "scan/tree.h"

namespace {

using orvane::bench::Clock;
using orvane::bench::MsSince;
using orvane::bench::ThreadCpuMs;

int doKeep(const std::string& path, const std::string& folder) {
  auto* scanner = new orvane::Scanner();
  orvane::ScanContext ctx;
  if (auto r = scanner->ScanDrive(ctx, path); !r) {
    std::fprintf(stderr, "scan failed: %s\n", r.error().c_str());
    return 1;
  }
  auto tree = scanner->CachedTree(path);
  orvane::KeptStore store(folder);
  orvane::KeepDetails details;
  details.scannedAt = static_cast<int64_t>(std::time(nullptr));
  details.scanBegan = details.scannedAt;
  const double cpu0 = ThreadCpuMs();
  auto t0 = Clock::now();
  auto kept = store.Keep(*tree, details);
  const double keepMs = MsSince(t0);
  const double keepCpuMs = ThreadCpuMs() - cpu0;
  if (!kept) {
    std::fprintf(stderr, "keep failed: %s\n", kept.error().c_str());
    return 1;
  }
  std::printf(
      "{\"id\":\"%s\",\"entries\":%llu,\"totalSize\":%llu,\"keepMs\":%.1f,"
      "\"keepThreadCpuMs\":%.1f,\"fileBytes\":%llu}\n",
      kept->id.c_str(), static_cast<unsigned long long>(kept->entries),
      static_cast<unsigned long long>(kept->totalSize), keepMs, keepCpuMs,
      static_cast<unsigned long long>(kept->fileBytes));
  return 0;
}

int doOpen(const std::string& folder, const std::string& id) {
  auto* scanner = new orvane::Scanner();
  auto t0 = Clock::now();
  orvane::KeptStore store(folder);
  auto record = store.Find(id);
  auto scan = store.Load(id);
  if (!record || !scan) {
    std::fprintf(stderr, "open failed: %s\n", (record ? scan.error() : record.error()).c_str());
    return 1;
  }
  const double loadMs = MsSince(t0);
  const std::string root = scan->tree->rootPath();
  const uint64_t entries = scan->info.entries;
  auto* keep = new std::shared_ptr<orvane::Tree>(scan->tree);
  (void)keep;
  if (auto placed = scanner->PlaceImportedTree(scan->tree, std::move(scan->info)); !placed) {
    std::fprintf(stderr, "place failed: %s\n", placed.error().c_str());
    return 1;
  }
  auto listing = scanner->GetFolderContentsJson(root);
  const double openMs = MsSince(t0);
  if (!listing) {
    std::fprintf(stderr, "listing failed: %s\n", listing.error().c_str());
    return 1;
  }
  std::printf("{\"entries\":%llu,\"loadMs\":%.1f,\"openMs\":%.1f,\"listingBytes\":%zu}\n",
              static_cast<unsigned long long>(entries), loadMs, openMs, listing->size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "keep" && argc == 4) return doKeep(argv[2], argv[3]);
  if (mode == "open" && argc == 4) return doOpen(argv[2], argv[3]);
  std::fprintf(stderr, "usage: kept_bench keep PATH FOLDER | kept_bench open FOLDER ID\n");
  return 2;
}
