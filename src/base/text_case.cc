#include "base/text_case.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

#include "base/utf8.h"

namespace orvane {
namespace {

/// A UTF-8 character table, made once; null when the system has none.
locale_t utf8Locale() {
  static const locale_t loc = [] {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8", "UTF-8"}) {
      if (locale_t l = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0))) return l;
    }
    return static_cast<locale_t>(0);
  }();
  return loc;
}

}  // namespace

std::string LowerCase(std::string_view text) {
  locale_t loc = utf8Locale();
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = 0;
    size_t len = DecodeUtf8(text, i, cp);
    if (len == 0) {
      out += text[i++];
      continue;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + ('a' - 'A') : cp);
    } else if (loc != static_cast<locale_t>(0)) {
      wint_t lower = towlower_l(static_cast<wint_t>(cp), loc);
      uint32_t l = static_cast<uint32_t>(lower);
      // Keep the original character if the table answers something that is not one.
      AppendUtf8(out, l <= 0x10FFFF && !(l >= 0xD800 && l <= 0xDFFF) ? l : cp);
    } else {
      out.append(text.substr(i, len));
    }
    i += len;
  }
  return out;
}

uint32_t FoldCaseChar(uint32_t cp) {
  if (cp < 0x80) return cp >= 'A' && cp <= 'Z' ? cp + ('a' - 'A') : cp;
  // U+0130 and U+0131 have only Turkic or full foldings; simple folding leaves them alone.
  if (cp == 0x130 || cp == 0x131) return cp;
  locale_t loc = utf8Locale();
  if (loc == static_cast<locale_t>(0)) return cp;
  // Upper first, then lower: one class per letter even where lower case has two forms
  // (final sigma, long s, the Greek symbol variants), as folding has.
  auto valid = [](wint_t c) {
    uint32_t u = static_cast<uint32_t>(c);
    return u <= 0x10FFFF && !(u >= 0xD800 && u <= 0xDFFF);
  };
  wint_t upper = towupper_l(static_cast<wint_t>(cp), loc);
  if (!valid(upper)) upper = static_cast<wint_t>(cp);
  wint_t lower = towlower_l(upper, loc);
  return valid(lower) ? static_cast<uint32_t>(lower) : cp;
}

void AppendFoldedCase(std::string& out, std::string_view text) {
  AppendMapped(out, text, FoldCaseChar);
}

std::string FoldCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendFoldedCase(out, text);
  return out;
}

std::string AsciiLowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

size_t FindIgnoringAsciiCase(std::string_view haystack, std::string_view needle) {
  if (needle.size() > haystack.size()) return std::string_view::npos;
  for (size_t i = 0; i + needle.size() <= haystack.size(); ++i)
    if (EqualsIgnoringAsciiCase(haystack.substr(i, needle.size()), needle)) return i;
  return std::string_view::npos;
}

}  // namespace orvane
