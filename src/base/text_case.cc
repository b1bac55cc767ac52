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

}  // namespace orvane
