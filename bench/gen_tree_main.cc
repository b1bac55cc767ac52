// gen_tree: makes a seeded, realistic folder tree for the scan benchmark.
//
//   gen_tree DIR ENTRIES [SEED]
//
// Mostly small folders, a few huge ones (20,000+ entries), depth up to 12, file sizes from 0 to a
// few MB (sparse, so the disk holds little), hard links, symbolic links to files and folders and
// one loop, and odd names: spaces, quotes, backslashes, newlines and bytes that are not UTF-8.
// The same arguments always make the same tree.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

struct Folder {
  std::string rel;  // relative to the root; folders are opened one at a time
  int depth;
};

const char* const kOdd[] = {"with space", "quote\"d", "single'q",  "back\\slash", "new\nline",
                            "caf\xe9",    "\xff\xfe", "tab\tname", "-dash",       "ș ț ü"};

}  // namespace

int main(int argc, char** argv) {
  std::string root;
  long target = 0;
  uint64_t seed = 42;
  orvane::bench::Args("gen_tree DIR ENTRIES [SEED]")
      .Positional("DIR", &root)
      .Positional("ENTRIES", &target)
      .Positional("SEED", &seed, false)
      .ParseOrExit(argc, argv);
  std::mt19937_64 rng(seed);
  auto chance = [&](double p) { return std::uniform_real_distribution<>(0, 1)(rng) < p; };
  auto pick = [&](long lo, long hi) { return std::uniform_int_distribution<long>(lo, hi)(rng); };

  mkdir(root.c_str(), 0755);
  int rootFd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
  if (rootFd < 0) {
    std::perror(root.c_str());
    return 1;
  }
  std::vector<Folder> folders{{".", 0}};
  std::vector<std::string> filePaths;  // relative to root, for hard and symbolic links
  std::string data(4096, 'd');
  long made = 0, hugeLeft = 3;
  size_t next = 0;

  while (made < target) {
    if (next >= folders.size()) next = 0;  // keep filling from the top when the queue runs dry
    Folder f = folders[next++];
    int dirFd = openat(rootFd, f.rel.c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd < 0) continue;
    long files, subdirs;
    if (hugeLeft > 0 && f.depth >= 2 && chance(0.02)) {
      --hugeLeft;
      files = pick(20000, 30000);
      subdirs = 0;
    } else {
      files = pick(0, 14);
      subdirs = f.depth >= 12 ? 0 : (f.depth < 3 ? pick(3, 8) : pick(0, 3));
    }
    for (long i = 0; i < files && made < target; ++i, ++made) {
      std::string name = "file" + std::to_string(made);
      if (chance(0.002)) name = std::string(kOdd[pick(0, 9)]) + std::to_string(made);
      if (chance(0.3)) name += pick(0, 1) ? ".txt" : ".jpg";
      int fd = openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) continue;
      double r = std::uniform_real_distribution<>(0, 1)(rng);
      if (r < 0.1) {
        // empty
      } else if (r < 0.6) {
        ssize_t n = pick(1, 4096);  // small real data: real blocks
        if (write(fd, data.data(), n) < 0) std::perror("write");
      } else {
        long size = r < 0.95 ? pick(4097, 1 << 20) : pick(1 << 20, 8 << 20);
        if (ftruncate(fd, size) != 0) std::perror("ftruncate");  // sparse
      }
      close(fd);
      if (chance(0.01) && !filePaths.empty()) {
        // A hard link to this file from the same folder.
        linkat(dirFd, name.c_str(), dirFd, (name + ".hard").c_str(), 0);
        ++made;
      }
      if (filePaths.size() < 10000 && chance(0.05)) filePaths.push_back(name);
    }
    for (long i = 0; i < subdirs && made < target; ++i, ++made) {
      std::string name = "dir" + std::to_string(made);
      if (chance(0.01)) name = std::string(kOdd[pick(0, 9)]) + "-d" + std::to_string(made);
      if (mkdirat(dirFd, name.c_str(), 0755) != 0) continue;
      std::string rel = f.rel == "." ? name : f.rel + "/" + name;
      folders.push_back({rel, f.depth + 1});
      if (chance(0.01)) {
        int fd = openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY);
        symlinkat("..", fd, "loop-to-parent");  // a loop the walker must not follow
        symlinkat("/etc/hostname", fd, "link-to-file");
        symlinkat("/usr", fd, "link-to-dir");
        close(fd);
        made += 3;
      }
    }
    close(dirFd);
  }
  close(rootFd);
  std::printf("%ld entries in %s\n", made, root.c_str());
  return 0;
}
