// A protection policy that holds walks still, so a test can act while a scan is known to be
// inside its walk, in a known order, without depending on how fast the machine is.
#pragma once

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "scan/protection.h"

namespace orvane::testing {

/// Each question about an entry named `name` ("": about any entry) takes the next ticket (1, 2,
/// ...) and, while the gate is closed, waits until its ticket is released or the gate opens.
class WalkGate : public ProtectionPolicy {
 public:
  explicit WalkGate(std::string name = "hold", bool closed = true)
      : suffix_(name.empty() ? "" : "/" + name), open_(!closed) {}

  bool IsProtected(std::string_view path) const override {
    if (!path.ends_with(suffix_)) return false;
    std::unique_lock lock(mu_);
    if (open_) return false;
    const int ticket = ++arrived_;
    cv_.notify_all();
    cv_.wait(lock, [&] { return open_ || released_.contains(ticket); });
    return false;
  }
  /// Until `n` walks have been held since the gate was made or last closed.
  void WaitUntilHeld(int n = 1) {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return arrived_ - closedAt_ >= n; });
  }
  /// Lets the walk with `ticket` go on.
  void Release(int ticket) {
    std::lock_guard lock(mu_);
    released_.insert(ticket);
    cv_.notify_all();
  }
  /// Lets every walk go on, now and later.
  void Open() {
    std::lock_guard lock(mu_);
    open_ = true;
    cv_.notify_all();
  }
  /// Holds the walks from now on again.
  void Close() {
    std::lock_guard lock(mu_);
    open_ = false;
    closedAt_ = arrived_;
  }

 private:
  const std::string suffix_;
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  mutable int arrived_ = 0;
  int closedAt_ = 0;
  std::set<int> released_;
  bool open_;
};

}  // namespace orvane::testing
