// Tests that mount file systems run in a private mount namespace: the outer test starts this
// test program again under `unshare -m` with a filter naming the inner tests, and the inner
// ones, which skip anywhere else, do the mounting there.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "app/child_process.h"

namespace orvane::testing {

/// Set in the environment of the program started inside the namespace.
inline constexpr const char* kInsideNamespace = "ORVANE_INSIDE_MOUNT_NAMESPACE";

/// Runs the tests matching `filter` in a private mount namespace and expects `passed` of them
/// to pass there; skips when this machine gives no namespace.
inline void RunInMountNamespace(const std::string& filter, int passed = 1) {
  if (ChildProcess probe({"unshare", "-m", "true"}); probe.Wait() != 0)
    GTEST_SKIP() << "no private mount namespace here (unshare -m needs privileges)";
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  ChildProcess inner(
      {"unshare", "-m", "--propagation", "private", self, "--gtest_filter=" + filter},
      {std::string(kInsideNamespace) + "=1"});
  const int status = inner.Wait();
  const std::string out = inner.ReadAll(1);
  ASSERT_TRUE(WIFEXITED(status)) << out;
  EXPECT_EQ(WEXITSTATUS(status), 0) << out;
  EXPECT_NE(out.find("[  PASSED  ] " + std::to_string(passed) + " test"), std::string::npos) << out;
}

}  // namespace orvane::testing
