// A DesktopActions for App's tests: records each call with its path and answers what the test
// set, so a test reads what App handed to the desktop without starting a tool. The real tools
// are tested through stand-ins on PATH (tests/system/desktop_actions_test.cc).
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "system/desktop_actions.h"

namespace orvane::testing {

class FakeDesktop final : public DesktopActions {
 public:
  struct Call {
    std::string action;  // "Reveal", "OpenFile", "MoveToTrash", "EmptyTrash", ...
    std::string path;    // "" for the actions of no path
    bool operator==(const Call&) const = default;
  };

  /// Every later call of `action` fails with `message` ("" again: succeeds).
  void FailWith(const std::string& action, std::string message) {
    std::lock_guard lock(mu_);
    failures_.emplace_back(action, std::move(message));
  }
  std::vector<Call> Calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }

  Result<void> Reveal(const CheckedPath& path) override { return record("Reveal", path.str()); }
  Result<void> OpenFile(const CheckedPath& path) override { return record("OpenFile", path.str()); }
  Result<void> MoveToTrash(const CheckedPath& path) override {
    return record("MoveToTrash", path.str());
  }
  Result<void> EmptyTrash() override { return record("EmptyTrash", ""); }
  void OpenFullDiskAccessSettings() override { (void)record("OpenFullDiskAccessSettings", ""); }
  Result<void> RelaunchElevated() override { return record("RelaunchElevated", ""); }

 private:
  Result<void> record(const std::string& action, const std::string& path) {
    std::lock_guard lock(mu_);
    calls_.push_back({action, path});
    std::string failure;
    for (const auto& [name, message] : failures_)
      if (name == action) failure = message;  // the latest word for this action
    if (failure.empty()) return Ok();
    return Error{failure};
  }

  mutable std::mutex mu_;
  std::vector<Call> calls_;
  std::vector<std::pair<std::string, std::string>> failures_;
};

}  // namespace orvane::testing
