// scan_bench: one scan of a folder, for the benchmark script to time.
//
//   scan_bench PATH [--threads N] [--grow MAX] [--listing]
//
// Without --threads the pool is the application's: one per processor, growing to 64 while
// threads wait for the disk. --threads N keeps it at N threads, --grow MAX lets those grow to MAX.
// Prints one line of JSON: entries, total bytes, wall milliseconds, threads at the start and at
// the end, peak resident memory and bytes per entry. With --listing it then also times the JSON
// listing of the folder with the most entries (median of 21 runs). Exits without freeing the tree,
// as the peers do.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "bench_support.h"
#include "scan/scanner.h"
#include "scan/walker.h"

int main(int argc, char** argv) {
  std::string path;
  int threads = 0;
  int grow = 0;
  bool listing = false;
  orvane::bench::Args("scan_bench PATH [--threads N] [--grow MAX] [--listing]")
      .Positional("PATH", &path)
      .Option("threads", &threads)
      .Option("grow", &grow)
      .Flag("listing", &listing)
      .ParseOrExit(argc, argv);
  if (threads == 0) {
    threads = orvane::DefaultWalkThreads();
    if (grow == 0) grow = orvane::kMaxWalkThreads;
  }
  auto observer = std::make_shared<orvane::bench::SilentObserver>();
  orvane::ScanContext ctx{observer};
  auto pool = std::make_shared<orvane::WalkPool>(threads, grow);
  auto* scanner = new orvane::Scanner(nullptr, pool);
  auto t0 = orvane::bench::Clock::now();
  auto result = scanner->ScanDrive(ctx, path);
  const double ms = orvane::bench::MsSince(t0);
  if (!result) {
    std::fprintf(stderr, "scan failed: %s\n", result.error().c_str());
    return 1;
  }
  long long items = observer->last.itemsScanned;
  unsigned long long total = observer->last.totalSize;
  const double rssBytes = orvane::bench::PeakRssBytes();
  std::printf(
      "{\"entries\":%lld,\"totalSize\":%llu,\"ms\":%.1f,\"threads\":%d,\"threadsAtEnd\":%d,"
      "\"peakRssBytes\":%.0f,\"bytesPerEntry\":%.1f",
      items, total, ms, std::clamp(threads, 1, orvane::kMaxWalkThreads), pool->threads(), rssBytes,
      items ? rssBytes / double(items) : 0.0);

  if (listing) {
    // Find the folder with the most entries, then time its listing as the page receives it.
    std::string biggest = path;
    size_t most = 0;
    std::deque<std::string> queue{path};
    while (!queue.empty()) {
      auto c = scanner->GetFolderContents(queue.front());
      queue.pop_front();
      if (!c) continue;
      if (c->entries.size() > most) {
        most = c->entries.size();
        biggest = c->path;
      }
      for (auto& e : c->entries)
        if (e.isDir) queue.push_back(e.path);
    }
    std::vector<double> times;
    size_t bytes = 0;
    for (int i = 0; i < 21; ++i) {
      auto s = orvane::bench::Clock::now();
      auto json = scanner->GetFolderContentsJson(biggest);
      times.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s).count());
      bytes = json->size();
    }
    std::printf(",\"largestFolderEntries\":%zu,\"listingJsonBytes\":%zu,\"listingMedianMs\":%.2f",
                most, bytes, orvane::bench::Median(times));
  }
  std::printf("}\n");
  std::fflush(stdout);
  _exit(0);
}
