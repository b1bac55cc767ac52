#include "scan/protection.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "scan/tree.h"

namespace orvane {
namespace {

// Simple lower-case mapping of one code point, for the scripts whose letters have case and that
// people name folders in: Latin, Greek, Cyrillic, Armenian and the full-width Latin letters.
uint32_t lowerCodePoint(uint32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x130) return 0x69;  // İ
    if (c == 0x178) return 0xFF;  // Ÿ
    bool oddBlock = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (oddBlock) return (c % 2 == 1) ? c + 1 : c;
    if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    return (c % 2 == 0) ? c + 1 : c;
  }
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
  if (c == 0x386) return 0x3AC;
  if (c >= 0x388 && c <= 0x38A) return c + 37;
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return c + 63;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x460 && c <= 0x4FF && c != 0x482 && !(c >= 0x483 && c <= 0x489)) {
    if (c >= 0x4C1 && c <= 0x4CE) return (c % 2 == 1) ? c + 1 : c;
    if (c == 0x4C0) return 0x4CF;
    return (c % 2 == 0) ? c + 1 : c;
  }
  if (c >= 0x531 && c <= 0x556) return c + 48;
  if ((c >= 0x1E00 && c <= 0x1E95) || (c >= 0x1EA0 && c <= 0x1EFF)) return c % 2 == 0 ? c + 1 : c;
  if (c == 0x1E9E) return 0xDF;
  if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;
  return c;
}

void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string joinClean(std::string_view home, std::initializer_list<std::string_view> parts) {
  std::string p(home);
  for (auto part : parts) {
    p += '/';
    p += part;
  }
  return CleanPath(p);
}

}  // namespace

std::string LowerUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size(), i = 0;
  while (i < n) {
    unsigned char c = p[i];
    if (c < 0x80) {
      out += static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
      ++i;
      continue;
    }
    size_t len = (c >= 0xC2 && c <= 0xDF)   ? 2
                 : (c >= 0xE0 && c <= 0xEF) ? 3
                 : (c >= 0xF0 && c <= 0xF4) ? 4
                                            : 0;
    bool valid = len && i + len <= n;
    for (size_t k = 1; valid && k < len; ++k) valid = (p[i + k] & 0xC0) == 0x80;
    if (!valid) {  // not UTF-8: the byte stands for itself
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    uint32_t cp = len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (p[i + k] & 0x3F);
    appendUtf8(out, lowerCodePoint(cp));
    i += len;
  }
  return out;
}

bool ProbeFullDiskAccess(std::string_view home) {
  if (home.empty()) return false;
  const std::string probes[] = {
      joinClean(home, {"Library", "Safari", "Bookmarks.plist"}),
      joinClean(home, {"Library", "Safari", "CloudTabs.db"}),
      joinClean(home, {"Library", "Cookies", "Cookies.binarycookies"}),
  };
  for (const auto& path : probes) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      close(fd);
      return true;
    }
    if (errno == EACCES || errno == EPERM) return false;
  }
  return false;
}

HomeFolderPolicy::HomeFolderPolicy(std::string home, bool (*probe)(std::string_view))
    : home_(std::move(home)), probe_(probe) {}

void HomeFolderPolicy::init() const {
  std::call_once(once_, [this] {
    access_ = probe_(home_);
    if (access_ || home_.empty()) return;
    for (const auto& p : {joinClean(home_, {"Desktop"}), joinClean(home_, {"Documents"}),
                          joinClean(home_, {"Downloads"}), joinClean(home_, {"Library"}),
                          joinClean(home_, {"Pictures", "Photos Library.photoslibrary"}),
                          joinClean(home_, {"Music", "Music Library.musiclibrary"})})
      lowered_.push_back(LowerUtf8(p));
  });
}

const std::vector<std::string>& HomeFolderPolicy::paths() const {
  init();
  return lowered_;
}

bool HomeFolderPolicy::IsProtected(std::string_view folderPath) const {
  init();
  if (access_ || lowered_.empty()) return false;
  std::string lower = LowerUtf8(folderPath);
  for (const auto& p : lowered_) {
    if (lower == p) return true;
    if (lower.size() > p.size() && lower.starts_with(p) && lower[p.size()] == '/') return true;
  }
  return false;
}

}  // namespace orvane
