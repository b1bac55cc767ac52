#include "scan/descriptor_budget.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fstream>
#include <string>

namespace orvane {
namespace {

// The descriptor table's size as the kernel reports it ("FDSize:" of /proc/self/status).
long DescriptorTableSize() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("FDSize:", 0) == 0) return std::stol(line.substr(7));
  return -1;
}

// A walk holds up to its budget of folder descriptors at once. Were the table grown only as
// they open, each doubling mid-scan would stall every walk thread that opens one meanwhile.
TEST(DescriptorBudgetTest, TheTableHasRoomForTheWholeBudgetBeforeAWalk) {
  RaiseDescriptorLimit();
  struct rlimit rl;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &rl), 0);
  const long budget = static_cast<long>(DescriptorBudget());
  EXPECT_GE(budget, 16);
  EXPECT_LT(budget, static_cast<long>(rl.rlim_cur));
  EXPECT_GE(DescriptorTableSize(), budget);
}

}  // namespace
}  // namespace orvane
