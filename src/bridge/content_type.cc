#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "base/text_case.h"
#include "bridge/page_files.h"

namespace orvane {

std::string_view ContentTypeFor(std::string_view fileName) {
  // Only the kinds a Vite build emits; anything else is served as bytes, which the web view
  // will not run as script or style.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes = {{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  auto dot = fileName.rfind('.');
  auto slash = fileName.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  // AsciiLower is inline: the page embedder links this file without the rest of base/.
  std::string ext(fileName.substr(dot));
  for (char& c : ext) c = AsciiLower(c);
  for (const auto& [suffix, type] : kTypes) {
    if (ext == suffix) return type;
  }
  return "application/octet-stream";
}

}  // namespace orvane
