// The desktop window's own texts (menu items, file choosers, dialogs) in the page's languages.
// They come from the page's catalogue: its `window` group, which the page's build writes to
// window-texts.json among the page files, so the window and the page share one list of texts.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvane {

/// By language code ("en", "ro"), then by name ("openScan", "about", ...). "{{name}}" in a
/// text stands for the window's title.
using WindowTexts =
    std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>>;

/// Reads window-texts.json: {"en": {"openScan": "Open Scan File…", ...}, "ro": {...}}. Fails
/// on anything else; names whose value is not a text are left out.
Result<WindowTexts> ParseWindowTexts(std::string_view json);

/// The text `name` in `language`, else in English, else the name itself (a build without the
/// page has no texts), with each "{{name}}" replaced by `title`.
std::string WindowText(const WindowTexts& texts, std::string_view language, std::string_view name,
                       std::string_view title);

}  // namespace orvane
