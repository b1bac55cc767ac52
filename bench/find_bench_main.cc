// find_bench: how long the three finding queries take on the tree of one folder: the largest
// files and leaf folders, a search by name, and the space by kind.
//
//   find_bench PATH [--pattern TEXT] [--runs N]
//
// Scans PATH once, then runs each query --runs times on the finished tree. For the search it
// times the first batch of rows (what the user waits for before seeing anything) and the
// whole walk. Prints one line of JSON with the medians and worst of each, in milliseconds,
// wall clock and the thread's CPU time (the machine may be shared with other work).
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "scan/find_queries.h"
#include "scan/scanner.h"
#include "scan/tree.h"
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

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double threadCpuMs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double worst(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: find_bench PATH [--pattern TEXT] [--runs N]\n");
    return 2;
  }
  const std::string path = argv[1];
  std::string pattern = "1";
  int runs = 11;
  for (int i = 2; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--pattern") && i + 1 < argc) pattern = argv[++i];
    if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) runs = std::atoi(argv[++i]);
  }

  auto observer = std::make_shared<SilentObserver>();
  auto* scanner = new orvane::Scanner(
      nullptr, std::make_shared<orvane::WalkPool>(orvane::DefaultWalkThreads()));
  if (!scanner->ScanDrive(orvane::ScanContext{observer}, path)) {
    std::fprintf(stderr, "scan failed\n");
    return 1;
  }
  auto found = scanner->FindFolder(path);
  if (!found) {
    std::fprintf(stderr, "no tree for %s\n", path.c_str());
    return 1;
  }
  const orvane::Tree& tree = *found->first;
  const orvane::NodeId id = found->second;

  std::vector<double> largest, largestCpu, first, firstCpu, search, searchCpu, kinds, kindsCpu;
  size_t largestBytes = 0, kindsBytes = 0;
  int64_t matches = 0;
  for (int r = 0; r < runs; ++r) {
    auto t0 = Clock::now();
    double c0 = threadCpuMs();
    largestBytes = orvane::LargestJson(tree, id, path, 100, -1, nullptr).size();
    largestCpu.push_back(threadCpuMs() - c0);
    largest.push_back(since(t0));

    orvane::NamePattern p(pattern);
    double firstMs = -1, firstCpuMs = -1;
    t0 = Clock::now();
    c0 = threadCpuMs();
    matches = orvane::SearchNames(tree, id, p, {}, nullptr, [&](std::string, uint64_t) {
      if (firstMs < 0) {
        firstMs = since(t0);
        firstCpuMs = threadCpuMs() - c0;
      }
    });
    searchCpu.push_back(threadCpuMs() - c0);
    search.push_back(since(t0));
    first.push_back(firstMs);
    firstCpu.push_back(firstCpuMs);

    t0 = Clock::now();
    c0 = threadCpuMs();
    kindsBytes = orvane::SpaceByKindJson(tree, id, path, nullptr).size();
    kindsCpu.push_back(threadCpuMs() - c0);
    kinds.push_back(since(t0));
  }

  const long entries = static_cast<long>(observer->last.itemsScanned);
  std::printf(
      "{\"entries\": %ld, \"runs\": %d, "
      "\"largestMedianMs\": %.2f, \"largestMaxMs\": %.2f, \"largestCpuMedianMs\": %.2f, "
      "\"largestAnswerBytes\": %zu, "
      "\"searchPattern\": \"%s\", \"searchMatches\": %lld, \"searchFirstBatchMedianMs\": %.2f, "
      "\"searchFirstBatchMaxMs\": %.2f, \"searchFirstBatchCpuMedianMs\": %.2f, \"searchMedianMs\": "
      "%.2f, \"searchMaxMs\": %.2f, "
      "\"searchCpuMedianMs\": %.2f, "
      "\"kindsMedianMs\": %.2f, \"kindsMaxMs\": %.2f, \"kindsCpuMedianMs\": %.2f, "
      "\"kindsAnswerBytes\": %zu}\n",
      entries, runs, median(largest), worst(largest), median(largestCpu), largestBytes,
      pattern.c_str(), static_cast<long long>(matches), median(first), worst(first),
      median(firstCpu), median(search), worst(search), median(searchCpu), median(kinds),
      worst(kinds), median(kindsCpu), kindsBytes);
  std::fflush(stdout);
  std::_Exit(0);  // the tree is not freed, as scan_bench does
}
