// macOS picks open, osascript with Finder, and defaults.
#include "system/desktop_actions.h"

namespace orvane {

// The Linux file defines these same functions, so a program links only one of the two.
std::string GetPlatform() { return "darwin"; }

Result<void> reveal(const std::string& path) { return on_macos::reveal(path); }
Result<void> openFile(const std::string& path) { return on_macos::openFile(path); }
Result<void> moveToTrash(const std::string& path) { return on_macos::moveToTrash(path); }
// Returns nothing, so a caller cannot tell from it whether the settings opened.
void openFullDiskAccessSettings() { on_macos::openFullDiskAccessSettings(); }
std::string detectSystemLanguage() { return on_macos::detectSystemLanguage(); }

}  // namespace orvane
