// Cancellation that reaches everything started under a scope: the end of the application, a
// superseded scan and a cancel from the page all end work the same way.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace orvane {

/// A cancellation scope. Cancelling one cancels every scope derived from it, so the end of the
/// application reaches a running scan the same way a cancel from the page does. Checking is a
/// relaxed atomic load: cheap enough to test before every directory entry.
class CancelScope : public std::enable_shared_from_this<CancelScope> {
 public:
  static std::shared_ptr<CancelScope> Make() {
    return std::shared_ptr<CancelScope>(new CancelScope);
  }

  /// A scope that ends when this one ends, or when it is cancelled itself.
  std::shared_ptr<CancelScope> Derive() {
    auto child = Make();
    std::lock_guard lock(mu_);
    if (cancelled_.load(std::memory_order_relaxed)) {
      child->cancelled_.store(true, std::memory_order_relaxed);
      return child;
    }
    // Drop links to children that are gone, so a long-lived parent does not grow without bound.
    std::erase_if(children_, [](const std::weak_ptr<CancelScope>& w) { return w.expired(); });
    children_.push_back(child);
    return child;
  }

  void Cancel() {
    std::vector<std::weak_ptr<CancelScope>> children;
    {
      std::lock_guard lock(mu_);
      if (cancelled_.exchange(true)) return;
      children.swap(children_);
    }
    for (auto& w : children)
      if (auto c = w.lock()) c->Cancel();
  }

  bool Cancelled() const { return cancelled_.load(std::memory_order_relaxed); }

 private:
  CancelScope() = default;
  std::atomic<bool> cancelled_{false};
  std::mutex mu_;
  std::vector<std::weak_ptr<CancelScope>> children_;
};

}  // namespace orvane
