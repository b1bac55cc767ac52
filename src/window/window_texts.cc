/*
 * Reads a JSON object of languages into nested maps and looks texts up in them, filling in the
 * window's title on the way out. Parsing refuses a wrong shape, while a lookup has an answer for
 * any name.
 */
#include "window/window_texts.h"

#include <nlohmann/json.hpp>

namespace orvane {

Result<WindowTexts> ParseWindowTexts(std::string_view json) {
  // With exceptions off, a syntax error yields a discarded value, which is no object either, so
  // one check catches both.
  auto parsed = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) return Error{"the window's texts are not a JSON object"};
  WindowTexts texts;
  for (const auto& [language, group] : parsed.items()) {
    if (!group.is_object()) return Error{"the window's texts in " + language + " are no object"};
    auto& into = texts[language];
    for (const auto& [name, text] : group.items()) {
      if (text.is_string()) into[name] = text.get<std::string>();
    }
  }
  return texts;
}

std::string WindowText(const WindowTexts& texts, std::string_view language, std::string_view name,
                       std::string_view title) {
  auto lookUp = [&](std::string_view code) -> const std::string* {
    auto group = texts.find(code);
    if (group == texts.end()) return nullptr;
    auto text = group->second.find(name);
    return text == group->second.end() ? nullptr : &text->second;
  };
  const std::string* found = lookUp(language);
  if (!found) found = lookUp("en");
  std::string text = found ? *found : std::string(name);
  constexpr std::string_view kTitle = "{{name}}";
  // The search resumes behind the inserted title, so a title that itself holds "{{name}}" cannot
  // loop forever.
  for (auto at = text.find(kTitle); at != std::string::npos; at = text.find(kTitle, at)) {
    text.replace(at, kTitle.size(), title);
    at += title.size();
  }
  return text;
}

}  // namespace orvane
