// What the program needs of the window shell, and the context that carries it to every task.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

/// A cancellation scope. Cancelling one cancels every scope derived from it, so the end of the
/// application reaches a running scan the same way a cancel from the page does. Checking is a
/// relaxed atomic load: cheap enough to test before every directory entry.
class CancelScope : public std::enable_shared_from_this<CancelScope> {
 public:
  static std::shared_ptr<CancelScope> Make() { return std::shared_ptr<CancelScope>(new CancelScope); }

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

/// The shell's operations the backend uses. The desktop window and the browser program both
/// implement it on the loopback bridge; tests implement it with a recorder.
class Shell {
 public:
  virtual ~Shell() = default;
  /// Delivers an event to every page listener of `name`. `argsJson` is a JSON array that holds
  /// the event's arguments in order. Events of one caller reach the page in the order sent.
  virtual void Emit(std::string_view name, std::string argsJson) = 0;
  /// Puts text on the clipboard. The outcome is not reported.
  virtual void SetClipboardText(std::string_view text) = 0;
  /// Ends the application; the shell's run call then returns.
  virtual void Quit() = 0;
};

/// The shell context handed to the start-up hook: the shell plus the application's lifetime.
/// Copies share both; an empty context (no shell) drops events.
struct ShellContext {
  std::shared_ptr<Shell> shell;
  std::shared_ptr<CancelScope> life = CancelScope::Make();

  void Emit(std::string_view name, std::string argsJson) const {
    if (shell) shell->Emit(name, std::move(argsJson));
  }
};

}  // namespace orvane
