// The walk threads yield to interactive work: on Linux, each runs at nice 10.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "scan/walker.h"

namespace orvane {
namespace {

// The nice value of every thread of this process, by thread id (field 19 of its stat line,
// counted after the command name, which may hold spaces).
std::multiset<int> NiceValues() {
  std::multiset<int> values;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return values;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream stat(std::string("/proc/self/task/") + e->d_name + "/stat");
    std::string line((std::istreambuf_iterator<char>(stat)), {});
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    // After the name: state is field 3, nice is field 19.
    for (int i = 3; i <= 19 && rest >> field; ++i) {
      if (i == 19) values.insert(std::stoi(field));
    }
  }
  closedir(dir);
  return values;
}

int OwnNice() { return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))); }

TEST(WalkPoolTest, ItsThreadsRunInTheBackground) {
  int own = OwnNice();
  ASSERT_LT(own, 10) << "run the tests at a nice value below 10";
  auto before = NiceValues().count(10);
  WalkPool pool(3);
  // The threads lower themselves as they start.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (NiceValues().count(10) < before + 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(NiceValues().count(10), before + 3);
  // The thread that made the pool keeps its own priority.
  EXPECT_EQ(OwnNice(), own);
}

}  // namespace
}  // namespace orvane
