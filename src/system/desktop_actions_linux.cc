// Linux picks the freedesktop tools and the locale variables.
#include "system/desktop_actions.h"

namespace orvane {

std::string GetPlatform() { return "linux"; }

Result<void> reveal(const std::string& path) { return on_linux::reveal(path); }
Result<void> openFile(const std::string& path) { return on_linux::openFile(path); }
Result<void> moveToTrash(const std::string& path) { return on_linux::moveToTrash(path); }
void openFullDiskAccessSettings() { on_linux::openFullDiskAccessSettings(); }
std::string detectSystemLanguage() { return on_linux::detectSystemLanguage(); }

}  // namespace orvane
