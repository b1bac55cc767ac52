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

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "scan/find_queries.h"
#include "scan/scanner.h"
#include "scan/tree.h"
#include "scan/walker.h"

namespace {}  // namespace

int main(int argc, char** argv) {
  std::string path;
  std::string pattern = "1";
  int runs = 11;
  orvane::bench::Args("find_bench PATH [--pattern TEXT] [--runs N]")
      .Positional("PATH", &path)
      .Option("pattern", &pattern)
      .Option("runs", &runs)
      .ParseOrExit(argc, argv);

  using orvane::bench::Clock;
  using orvane::bench::Median;
  using orvane::bench::Worst;
  auto observer = std::make_shared<orvane::bench::SilentObserver>();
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
    double c0 = orvane::bench::ThreadCpuMs();
    largestBytes = orvane::LargestJson(tree, id, path, 100, -1, nullptr).size();
    largestCpu.push_back(orvane::bench::ThreadCpuMs() - c0);
    largest.push_back(orvane::bench::MsSince(t0));

    orvane::NamePattern p(pattern);
    double firstMs = -1, firstCpuMs = -1;
    t0 = Clock::now();
    c0 = orvane::bench::ThreadCpuMs();
    matches = orvane::SearchNames(tree, id, p, {}, nullptr, [&](const std::string&, uint64_t) {
      if (firstMs < 0) {
        firstMs = orvane::bench::MsSince(t0);
        firstCpuMs = orvane::bench::ThreadCpuMs() - c0;
      }
    });
    searchCpu.push_back(orvane::bench::ThreadCpuMs() - c0);
    search.push_back(orvane::bench::MsSince(t0));
    first.push_back(firstMs);
    firstCpu.push_back(firstCpuMs);

    t0 = Clock::now();
    c0 = orvane::bench::ThreadCpuMs();
    kindsBytes = orvane::SpaceByKindJson(tree, id, path, nullptr).size();
    kindsCpu.push_back(orvane::bench::ThreadCpuMs() - c0);
    kinds.push_back(orvane::bench::MsSince(t0));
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
      entries, runs, Median(largest), Worst(largest), Median(largestCpu), largestBytes,
      pattern.c_str(), static_cast<long long>(matches), Median(first), Worst(first),
      Median(firstCpu), Median(search), Worst(search), Median(searchCpu), Median(kinds),
      Worst(kinds), Median(kindsCpu), kindsBytes);
  std::fflush(stdout);
  std::_Exit(0);  // the tree is not freed, as scan_bench does
}
