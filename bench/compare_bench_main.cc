// compare_bench: how long comparing two scans of one tree takes: the whole-tree view of what
// changed, and the listing of the largest folder with its change column.
//
//   compare_bench DIR --change [--every N] [--runs N] [--seed S]
//
// Scans DIR (a tree made by gen_tree: this CHANGES it, hence --change), keeps that scan the way
// kept scans come back (exported, then imported), then changes DIR on disk: about one file in
// N grows by 64 KB of data, one in N is deleted, and one folder in N gains a new file. Scans
// again, and times the comparison of the second tree with the first --runs times. Prints one
// line of JSON with the medians and worst, wall clock and the thread's CPU time (the machine may
// be shared), in milliseconds, and what the comparison found.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "base/json_stream.h"
#include "bench_support.h"
#include "scan/listing.h"
#include "scan/scan_export.h"
#include "scan/scan_import.h"
#include "scan/scanner.h"
#include "scan/tree.h"
#include "scan/tree_compare.h"
#include "scan/walker.h"

namespace {

using orvane::NodeId;
using orvane::Tree;

std::shared_ptr<Tree> scan(const std::string& path) {
  auto observer = std::make_shared<orvane::bench::SilentObserver>();
  auto* scanner = new orvane::Scanner(
      nullptr, std::make_shared<orvane::WalkPool>(orvane::DefaultWalkThreads()));
  if (!scanner->ScanDrive(orvane::ScanContext{observer}, path)) return nullptr;
  auto found = scanner->FindFolder(path);
  return found ? found->first : nullptr;
}

// The tree as a kept scan gives it back: written in the export format and read again.
std::shared_ptr<Tree> keptCopy(const Tree& tree) {
  std::string text;
  auto written = orvane::ExportTree(tree, {tree.rootPath(), "compare_bench", "0", 0},
                                    [&](std::string_view bytes) -> orvane::Result<void> {
                                      text.append(bytes);
                                      return orvane::Ok();
                                    });
  if (!written) return nullptr;
  orvane::StringByteSource source(text);
  auto imported = orvane::ImportScan(source);
  if (!imported) return nullptr;
  imported->tree->markComplete();
  return imported->tree;
}

struct Made {
  long grown = 0, deleted = 0, added = 0;
};

// Changes the folder on disk, choosing from what the first scan saw.
Made change(const Tree& tree, long every, uint64_t seed) {
  std::mt19937_64 rng(seed);
  auto one = [&] { return std::uniform_int_distribution<long>(0, every - 1)(rng) == 0; };
  const std::string block(65536, 'g');
  Made made;
  std::vector<NodeId> todo{tree.root()};
  while (!todo.empty()) {
    const NodeId folder = todo.back();
    todo.pop_back();
    const orvane::Node& f = tree.node(folder);
    const std::string path = tree.pathOf(folder);
    if (folder != tree.root() && one()) {
      const int fd = ::open((path + "/added by compare_bench").c_str(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd >= 0 && ::write(fd, block.data(), 8192) == 8192) ++made.added;
      if (fd >= 0) ::close(fd);
    }
    for (uint32_t i = 0; i < tree.childCount(f); ++i) {
      const NodeId c = tree.firstChild(f) + i;
      if (tree.isDir(tree.node(c))) {
        todo.push_back(c);
        continue;
      }
      const std::string file = tree.childPath(folder, path, tree.name(tree.node(c)));
      if (one()) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0 && ::write(fd, block.data(), block.size()) == ssize_t(block.size()))
          ++made.grown;
        if (fd >= 0) ::close(fd);
      } else if (one() && ::unlink(file.c_str()) == 0) {
        ++made.deleted;
      }
    }
  }
  return made;
}

}  // namespace

int main(int argc, char** argv) {
  std::string path;
  bool mayChange = false;
  long every = 100;
  int runs = 5;
  uint64_t seed = 7;
  orvane::bench::Args("compare_bench DIR --change [--every N] [--runs N] [--seed S]")
      .Positional("DIR", &path)
      .Flag("change", &mayChange)
      .Option("every", &every)
      .Option("runs", &runs)
      .Option("seed", &seed)
      .ParseOrExit(argc, argv);
  if (!mayChange || every < 2) {
    std::fprintf(stderr, "compare_bench changes DIR: give --change (and --every 2 or more)\n");
    return 2;
  }
  using orvane::bench::Clock;
  using orvane::bench::Median;
  using orvane::bench::MsSince;
  using orvane::bench::ThreadCpuMs;
  using orvane::bench::Worst;

  auto first = scan(path);
  if (!first) {
    std::fprintf(stderr, "scan of %s failed\n", path.c_str());
    return 1;
  }
  auto earlier = keptCopy(*first);
  if (!earlier) {
    std::fprintf(stderr, "the kept copy failed\n");
    return 1;
  }
  const Made made = change(*first, every, seed);
  first.reset();
  auto current = scan(path);
  if (!current) {
    std::fprintf(stderr, "second scan of %s failed\n", path.c_str());
    return 1;
  }

  // Entries of each tree, and the folder with the most children (the slowest listing).
  auto survey = [](const Tree& tree, NodeId* widest) {
    uint64_t n = 0;
    uint32_t most = 0;
    std::vector<NodeId> todo{tree.root()};
    while (!todo.empty()) {
      const orvane::Node& f = tree.node(todo.back());
      const NodeId id = todo.back();
      todo.pop_back();
      ++n;
      const uint32_t count = tree.childCount(f);
      if (widest && count > most) most = count, *widest = id;
      for (uint32_t i = 0; i < count; ++i)
        if (tree.isDir(tree.node(tree.firstChild(f) + i)))
          todo.push_back(tree.firstChild(f) + i);
        else
          ++n;
    }
    return n;
  };
  NodeId widest = current->root();
  const uint64_t entriesNow = survey(*current, &widest);
  const uint64_t entriesThen = survey(*earlier, nullptr);

  std::vector<double> whole, wholeCpu, apparent, listing, listingCpu;
  orvane::WhatChanged found;
  size_t listingBytes = 0;
  for (int r = 0; r < runs; ++r) {
    auto t0 = Clock::now();
    double c0 = ThreadCpuMs();
    found = orvane::FindWhatChanged(*current, current->root(), *earlier, earlier->root(), 100,
                                    false, nullptr);
    wholeCpu.push_back(ThreadCpuMs() - c0);
    whole.push_back(MsSince(t0));

    t0 = Clock::now();
    (void)orvane::FindWhatChanged(*current, current->root(), *earlier, earlier->root(), 100, true,
                                  nullptr);
    apparent.push_back(MsSince(t0));

    t0 = Clock::now();
    c0 = ThreadCpuMs();
    const std::string at = current->pathOf(widest);
    const orvane::EarlierFolder then{earlier.get(),
                                     orvane::MatchFolder(*current, widest, *earlier)};
    listingBytes = orvane::FolderListingJson(*current, widest, at, &then).size();
    listingCpu.push_back(ThreadCpuMs() - c0);
    listing.push_back(MsSince(t0));
  }
  long newRows = 0, goneRows = 0;
  for (const auto& row : found.files) newRows += row.isNew, goneRows += row.isGone;
  std::printf(
      "{\"entriesNow\":%llu,\"entriesThen\":%llu,\"grown\":%ld,\"deleted\":%ld,\"added\":%ld,"
      "\"totalChange\":%lld,\"topFileChange\":%lld,\"newInTop\":%ld,\"goneInTop\":%ld,"
      "\"wholeMs\":%.1f,\"wholeWorstMs\":%.1f,\"wholeCpuMs\":%.1f,\"wholeApparentMs\":%.1f,"
      "\"widestListingRows\":%u,\"widestListingBytes\":%zu,\"listingMs\":%.2f,"
      "\"listingCpuMs\":%.2f,\"peakRssBytes\":%.0f}\n",
      static_cast<unsigned long long>(entriesNow), static_cast<unsigned long long>(entriesThen),
      made.grown, made.deleted, made.added, static_cast<long long>(found.total.change),
      static_cast<long long>(found.files.empty() ? 0 : found.files[0].change), newRows, goneRows,
      Median(whole), Worst(whole), Median(wholeCpu), Median(apparent),
      current->childCount(current->node(widest)), listingBytes, Median(listing), Median(listingCpu),
      orvane::bench::PeakRssBytes());
  return 0;
}
