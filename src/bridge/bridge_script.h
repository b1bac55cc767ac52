// The page side of the bridge: the script the server adds to index.html.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvane {

/// The internal event that hands clipboard text to the page, which writes it with the
/// browser's clipboard API (the browser program has no clipboard of its own to reach).
inline constexpr std::string_view kClipboardEvent = "runtime:clipboard";

/// The bridge script for the given bound method names ("main.App.ScanFolder", ...): it defines
/// window.go.<package>.<Object>.<Method>(...args), which returns a promise that resolves with
/// the answer or rejects with the error's message text, and window.runtime.EventsOn(name,
/// callback), which returns the function that ends the subscription.
std::string BridgeScript(const std::vector<std::string>& methodNames);

/// index.html with the script added as the first script of the document, so window.go exists
/// before any of the page's own scripts runs.
std::string InjectScript(std::string_view html, std::string_view script);

}  // namespace orvane
