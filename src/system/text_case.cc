/*
 * Lower-cases UTF-8 text one character at a time: decode reads a character, the locale's table
 * maps it and encode writes it back. ASCII is mapped by arithmetic and needs no table. Other
 * characters keep their case when none of the tried locales exists, and bytes that are not valid
 * UTF-8 are copied unchanged.
 */
#include "system/text_case.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

namespace orvane {
namespace {

/// A UTF-8 character table, made once; null when the system has none.
locale_t utf8Locale() {
  // newlocale leaves the program's global locale alone, and a static's initialiser runs once even
  // when threads arrive together.
  static const locale_t loc = [] {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8", "UTF-8"}) {
      if (locale_t l = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0))) return l;
    }
    return static_cast<locale_t>(0);
  }();
  return loc;
}

/// Decodes one character at `s[i]`; answers its length, or 0 when the bytes are not valid UTF-8.
size_t decode(std::string_view s, size_t i, uint32_t& cp) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  unsigned char c = b(0);
  size_t len;
  uint32_t min;
  if (c < 0x80) {
    cp = c;
    return 1;
  } else if (c >= 0xC2 && c <= 0xDF) {
    len = 2, cp = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3, cp = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  // Refuses overlong forms, surrogates and values past Unicode's end: E0 80 80 decodes to 0, below
  // the minimum 0x800, and ED A0 80 to 0xD800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Does not check `cp`; the caller must pass a valid character. Example: 0xE9 becomes C3 A9.
void encode(uint32_t cp, std::string& out) {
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

}  // namespace

std::string LowerCase(std::string_view text) {
  locale_t loc = utf8Locale();
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = 0;
    size_t len = decode(text, i, cp);
    if (len == 0) {
      // Steps over one byte only, so a valid character right after a stray byte is still
      // recognised.
      out += text[i++];
      continue;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + ('a' - 'A') : cp);
    } else if (loc != static_cast<locale_t>(0)) {
      wint_t lower = towlower_l(static_cast<wint_t>(cp), loc);
      uint32_t l = static_cast<uint32_t>(lower);
      // Keep the original character if the table answers something that is not one.
      encode(l <= 0x10FFFF && !(l >= 0xD800 && l <= 0xDFFF) ? l : cp, out);
    } else {
      out.append(text.substr(i, len));
    }
    i += len;
  }
  return out;
}

}  // namespace orvane
