// scan_bench: one scan of a folder, for the benchmark script to time.
//
//   scan_bench PATH [--threads N] [--listing]
//
// Prints one line of JSON: entries, total bytes, wall milliseconds, peak resident memory and
// bytes per entry. With --listing it then also times the JSON listing of the folder with the most
// entries (median of 21 runs). Exits without freeing the tree, as the peers do.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "scan/scanner.h"
#include "scan/walker.h"

namespace {

// Keeps the final figures of the scan; the benchmark measures the engine, not its listeners.
class SilentObserver : public orvane::ScanObserver {
 public:
  void Progress(const orvane::ScanProgress& p) override { last = p; }
  void Listing(std::string) override {}
  void Done(const orvane::ScanProgress& final, std::string) override { last = final; }
  orvane::ScanProgress last;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: scan_bench PATH [--threads N] [--listing]\n");
    return 2;
  }
  std::string path = argv[1];
  int threads = orvane::DefaultWalkThreads();
  bool listing = false;
  for (int i = 2; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--threads") && i + 1 < argc) threads = std::atoi(argv[++i]);
    if (!std::strcmp(argv[i], "--listing")) listing = true;
  }
  auto observer = std::make_shared<SilentObserver>();
  orvane::ScanContext ctx{observer};
  auto* scanner = new orvane::Scanner(nullptr, std::make_shared<orvane::WalkPool>(threads));
  auto t0 = std::chrono::steady_clock::now();
  auto result = scanner->ScanDrive(ctx, path);
  double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  if (!result) {
    std::fprintf(stderr, "scan failed: %s\n", result.error().c_str());
    return 1;
  }
  long long items = observer->last.itemsScanned;
  unsigned long long total = observer->last.totalSize;
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  double rssBytes = double(ru.ru_maxrss) * 1024;
  std::printf(
      "{\"entries\":%lld,\"totalSize\":%llu,\"ms\":%.1f,\"threads\":%d,"
      "\"peakRssBytes\":%.0f,\"bytesPerEntry\":%.1f",
      items, total, ms, threads, rssBytes, items ? rssBytes / double(items) : 0.0);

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
      auto s = std::chrono::steady_clock::now();
      auto json = scanner->GetFolderContentsJson(biggest);
      times.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s).count());
      bytes = json->size();
    }
    std::sort(times.begin(), times.end());
    std::printf(",\"largestFolderEntries\":%zu,\"listingJsonBytes\":%zu,\"listingMedianMs\":%.2f",
                most, bytes, times[times.size() / 2]);
  }
  std::printf("}\n");
  std::fflush(stdout);
  _exit(0);
}
