/*
 * Checks the benchmarks' command-line parser and their summary figures. Args is built up by
 * chained calls that tie each positional, option or flag to a caller's variable; Parse then fills
 * those variables and answers an empty string, or a message naming the mistake. A variable the
 * command does not mention keeps the value it had before, which is how defaults work.
 */
#include "../../bench/bench_support.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace orvane::bench {
namespace {

// The command line of a typical benchmark: a path, a number, a text and a flag.
struct Parsed {
  std::string path;
  int threads = 8;
  std::string out;
  bool listing = false;
  // Empty when the command line was accepted.
  std::string problem;
};

Parsed parse(std::initializer_list<const char*> args) {
  Parsed p;
  // Stands in the program-name slot, which Parse does not treat as an argument.
  std::vector<const char*> argv{"bench"};
  argv.insert(argv.end(), args);
  // Args writes through these pointers, so the results land directly in p.
  p.problem = Args("bench PATH [--threads N] [--out FILE] [--listing]")
                  .Positional("PATH", &p.path)
                  .Option("threads", &p.threads)
                  .Option("out", &p.out)
                  .Flag("listing", &p.listing)
                  .Parse(static_cast<int>(argv.size()), argv.data());
  return p;
}

TEST(BenchArgs, SetsWhatTheCommandGivesInAnyOrder) {
  Parsed p = parse({"--threads", "64", "/tree", "--listing", "--out", "-"});
  EXPECT_EQ(p.problem, "");
  EXPECT_EQ(p.path, "/tree");
  EXPECT_EQ(p.threads, 64);
  EXPECT_EQ(p.out, "-");  // a value is taken as it is, even one that looks like an option
  EXPECT_TRUE(p.listing);

  Parsed defaults = parse({"/tree"});
  EXPECT_EQ(defaults.problem, "");
  EXPECT_EQ(defaults.threads, 8);
  EXPECT_FALSE(defaults.listing);
}

TEST(BenchArgs, AMistakeInTheCommandIsAnErrorNotADefault) {
  // Each row holds one mistake and the exact message for it. A number must be valid as a whole, so
  // "8x" is refused rather than read as 8, and 99999999999 is refused because it does not fit an
  // int.
  struct Case {
    std::initializer_list<const char*> args;
    const char* problem;
  };
  for (const Case& c : std::initializer_list<Case>{
           {{"/tree", "--thread", "64"}, "unknown option --thread"},
           {{"/tree", "-t", "64"}, "unknown option -t"},
           {{"/tree", "--threads=64"}, "unknown option --threads=64"},
           {{"/tree", "--threads"}, "--threads needs a value"},
           {{"/tree", "--threads", "8x"}, "--threads: not a valid value: 8x"},
           {{"/tree", "--threads", ""}, "--threads: not a valid value: "},
           {{"/tree", "--threads", "99999999999"}, "--threads: not a valid value: 99999999999"},
           {{"/tree", "/other"}, "unexpected argument /other"},
           {{"--listing"}, "missing PATH"},
       }) {
    Parsed p = parse(c.args);
    EXPECT_EQ(p.problem, c.problem) << *c.args.begin();
    EXPECT_EQ(p.threads, 8) << "a bad value leaves the default untouched";
  }
}

TEST(BenchArgs, AnOptionalPositionalMayBeLeftOut) {
  std::string dir;
  long entries = 0;
  uint64_t seed = 42;
  // The variables are captured by reference and keep their values from one run to the next, so the
  // order of the checks matters: seed is still 42 after the first run and becomes 7 in the second.
  auto run = [&](std::initializer_list<const char*> args) {
    std::vector<const char*> argv{"gen_tree"};
    argv.insert(argv.end(), args);
    return Args("gen_tree DIR ENTRIES [SEED]")
        .Positional("DIR", &dir)
        .Positional("ENTRIES", &entries)
        .Positional("SEED", &seed, false)
        .Parse(static_cast<int>(argv.size()), argv.data());
  };
  EXPECT_EQ(run({"/t", "1000"}), "");
  EXPECT_EQ(entries, 1000);
  EXPECT_EQ(seed, 42u);
  EXPECT_EQ(run({"/t", "1000", "7"}), "");
  EXPECT_EQ(seed, 7u);
  EXPECT_EQ(run({"/t"}), "missing ENTRIES");
  // A leading dash makes this an option even where a positional is still open, so a negative seed
  // cannot be given this way.
  EXPECT_EQ(run({"/t", "1000", "-7"}), "unknown option -7");
}

TEST(BenchMedian, TakesTheMiddleOfTheSortedRuns) {
  // No runs give 0 instead of an error.
  EXPECT_EQ(Median({}), 0);
  EXPECT_EQ(Median({3}), 3);
  EXPECT_EQ(Median({5, 1, 3}), 3);
  // Sorted, the runs are 1, 2, 3, 4; the two middle ones are 2 and 3, and the upper is taken
  // without averaging.
  EXPECT_EQ(Median({4, 1, 3, 2}), 3);  // the upper middle of an even count
  // The worst run is the largest value.
  EXPECT_EQ(Worst({2, 9, 4}), 9);
}

}  // namespace
}  // namespace orvane::bench
