// Which navigations the desktop window's web view lets through. The window shows one page, the
// bridge's; a followed link, a dropped file or a script setting location would replace it with
// something that has no bridge and no way back.
#pragma once

#include <string_view>

namespace orvane {

/// True only when `target` is the page itself (`pageAddress`, the address the window loaded),
/// apart from a fragment: the first load, a reload, and moves within the page.
bool NavigationStaysOnPage(std::string_view target, std::string_view pageAddress);

}  // namespace orvane
