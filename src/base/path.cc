/*
 * Works on paths purely as text and never asks the file system, so symbolic links are not
 * followed. CheckedPath::Check refuses unusable input before CleanPath normalises it, and Parent
 * and IsWithin depend on that clean form.
 */
#include "base/path.h"

#include <utility>
#include <vector>

namespace orvane {

std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path[0] == '/';
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    i = j + 1;
    if (part.empty() || part == ".") continue;
    // `..` removes the name before it. With none left, a rooted path drops it, while a relative
    // one keeps it: `/a/../../b` gives `/b`, but `a/../../b` gives `../b`.
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '/';
    out += parts[k];
  }
  if (out.empty()) return ".";
  return out;
}

std::string BaseName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return "/";
  size_t slash = path.rfind('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  return std::string(path.empty() ? "." : path);
}

bool IsWithin(std::string_view path, std::string_view folder) {
  if (folder == "/") return !path.empty() && path.front() == '/';
  if (!path.starts_with(folder)) return false;
  // The next character must be a slash, or `/ab` would count as inside `/a`. `folder` must
  // therefore not end in a slash itself, except for the root handled above.
  return path.size() == folder.size() || path[folder.size()] == '/';
}

Result<CheckedPath> CheckedPath::Check(std::string_view path) {
  if (path.empty()) return Error{"no path given"};
  if (path.find('\0') != std::string_view::npos) return Error{"the path holds a NUL byte"};
  if (path.front() != '/') return Error{"not an absolute path: " + std::string(path)};
  return CheckedPath(CleanPath(path));
}

CheckedPath CheckedPath::Parent() const {
  const size_t slash = path_.rfind('/');
  // A slash at 0 means the path is `/` or directly below it; both give `/`, so the root is its own
  // parent.
  return CheckedPath(slash == 0 ? "/" : path_.substr(0, slash));
}

}  // namespace orvane
