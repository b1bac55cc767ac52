// The page's host as the backend sees it: events to the page, the clipboard, the end of the
// application. The bridge implements it; the bindings and the update service use it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/cancel_scope.h"

namespace orvane {

/// What the backend needs of the page's host. The desktop window and the browser program both
/// implement it on the loopback bridge; tests implement it with a recorder.
class PageHost {
 public:
  virtual ~PageHost() = default;
  /// Delivers an event to every page listener of `name`. `argsJson` is a JSON array that holds
  /// the event's arguments in order. Events of one caller reach the page in the order sent.
  virtual void Emit(std::string_view name, std::string argsJson) = 0;
  /// Puts text on the clipboard. The outcome is not reported.
  virtual void SetClipboardText(std::string_view text) = 0;
  /// Ends the application; the host's run call then returns.
  virtual void Quit() = 0;
};

/// The context handed to the start-up hook: the page's host plus the application's lifetime.
/// Copies share both; an empty context (no host) drops events.
struct HostContext {
  std::shared_ptr<PageHost> host;
  std::shared_ptr<CancelScope> life = CancelScope::Make();

  void Emit(std::string_view name, std::string argsJson) const {
    if (host) host->Emit(name, std::move(argsJson));
  }
};

}  // namespace orvane
