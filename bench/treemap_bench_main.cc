// treemap_bench: how long the treemap query of a folder takes, on a finished and a growing tree.
//
//   treemap_bench PATH [--budget N] [--depth N] [--runs N] [--out FILE]
//
// Scans PATH once while asking for its root's treemap as fast as it can (the growing case), then
// asks again --runs times on the finished tree. Prints one line of JSON: entries, the medians
// and worst of both, the answer's bytes and tiles, and the share of the time the walk that totals
// the kinds takes. --out writes the final answer to FILE (the page benchmark decodes it).
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "scan/scanner.h"
#include "scan/tree.h"
#include "scan/treemap_query.h"
#include "scan/walker.h"

int main(int argc, char** argv) {
  std::string path;
  orvane::TreemapLimits limits{.depth = 8, .tileBudget = 10000};
  int runs = 21;
  std::string out;
  orvane::bench::Args("treemap_bench PATH [--budget N] [--depth N] [--runs N] [--out FILE]")
      .Positional("PATH", &path)
      .Option("budget", &limits.tileBudget)
      .Option("depth", &limits.depth)
      .Option("runs", &runs)
      .Option("out", &out)
      .ParseOrExit(argc, argv);

  using orvane::bench::Median;
  using orvane::bench::Worst;
  auto observer = std::make_shared<orvane::bench::SilentObserver>();
  orvane::ScanContext ctx{observer};
  auto* scanner = new orvane::Scanner(
      nullptr, std::make_shared<orvane::WalkPool>(orvane::DefaultWalkThreads()));
  std::atomic<bool> done{false};
  std::thread scan([&] {
    if (!scanner->ScanDrive(ctx, path)) std::fprintf(stderr, "scan failed\n");
    done = true;
  });
  std::vector<double> growing;
  while (!done) {
    auto found = scanner->FindFolder(path);
    if (!found) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    auto t0 = std::chrono::steady_clock::now();
    std::string json = orvane::TreemapJson(*found->first, found->second, path, limits);
    growing.push_back(orvane::bench::MsSince(t0));
    // The page asks once a second; asking flat out would only slow the scan it measures.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  scan.join();

  auto found = scanner->FindFolder(path);
  if (!found) {
    std::fprintf(stderr, "no tree for %s\n", path.c_str());
    return 1;
  }
  const orvane::Tree& tree = *found->first;
  std::vector<double> finished;
  std::vector<double> finishedCpu;
  std::vector<double> build;
  std::string json;
  size_t tiles = 0;
  for (int r = 0; r < runs; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    double c0 = orvane::bench::ThreadCpuMs();
    json = orvane::TreemapJson(tree, found->second, path, limits);
    finishedCpu.push_back(orvane::bench::ThreadCpuMs() - c0);
    finished.push_back(orvane::bench::MsSince(t0));
    t0 = std::chrono::steady_clock::now();
    tiles = orvane::BuildTreemap(tree, found->second, limits).tiles.size();
    build.push_back(orvane::bench::MsSince(t0));
  }
  // The kinds walk alone: the same query with a budget of one tile keeps nothing else.
  std::vector<double> kindsOnly;
  for (int r = 0; r < runs; ++r) {
    double c0 = orvane::bench::ThreadCpuMs();
    (void)orvane::BuildTreemap(tree, found->second, {.depth = 1, .tileBudget = 1});
    kindsOnly.push_back(orvane::bench::ThreadCpuMs() - c0);
  }
  if (!out.empty()) std::ofstream(out, std::ios::binary) << json;

  const long entries = static_cast<long>(observer->last.itemsScanned);
  std::printf(
      "{\"entries\": %ld, \"budget\": %d, \"depth\": %d, \"tiles\": %zu, \"answerBytes\": %zu, "
      "\"finishedMedianMs\": %.2f, \"finishedMaxMs\": %.2f, \"finishedCpuMedianMs\": %.2f, "
      "\"buildMedianMs\": %.2f, \"kindsWalkCpuMedianMs\": %.2f, \"growingQueries\": %zu, "
      "\"growingMedianMs\": %.2f, "
      "\"growingMaxMs\": %.2f}\n",
      entries, limits.tileBudget, limits.depth, tiles, json.size(), Median(finished),
      Worst(finished), Median(finishedCpu), Median(build), Median(kindsOnly), growing.size(),
      Median(growing), Worst(growing));
  std::fflush(stdout);
  std::_Exit(0);  // the tree is not freed, as scan_bench does
}
