// Lower-casing of texts that come from the system (type names, language codes), the case
// folding that name search compares with, and ASCII case for the texts of protocols and formats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/utf8.h"

namespace orvane {

/// `text` with every character mapped to its Unicode lower case (the C library's UTF-8 tables;
/// ASCII only where the system has none). Bytes that are not valid UTF-8 pass unchanged.
std::string LowerCase(std::string_view text);

/// One character's Unicode simple case folding (the "C" and "S" mappings: one character to one
/// character), so two texts that differ only in case fold to the same text. Built from the C
/// library's tables as lower(upper(c)), which is the folding of every cased letter but the
/// Turkic dotted and dotless I: those keep their own form, as their simple folding does.
/// ASCII only where the system has no UTF-8 tables.
uint32_t FoldCaseChar(uint32_t cp);

/// What a map of AppendMapped answers for a character to leave out.
inline constexpr uint32_t kDropChar = 0xFFFFFFFF;

/// Appends `text` with ASCII capitals lower-cased and every other valid UTF-8 character `c`
/// replaced by `map(c)` (left out when it answers kDropChar); bytes that are not valid UTF-8
/// pass unchanged. The one loop of the foldings below.
template <class Map>
void AppendMapped(std::string& out, std::string_view text, Map map) {
  // Written through a pointer: this runs for every name a search looks at, and a call per
  // byte would cost more than the folding. A character of two or more bytes becomes at most
  // four, so no text grows to more than twice its bytes.
  const size_t start = out.size();
  out.resize(start + 2 * text.size());
  char* p = out.data() + start;
  for (size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      *p++ = static_cast<char>(b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b);
      ++i;
      continue;
    }
    uint32_t cp = 0;
    const size_t len = DecodeUtf8(text, i, cp);
    if (len == 0) {
      *p++ = text[i++];
      continue;
    }
    i += len;
    const uint32_t mapped = map(cp);
    if (mapped != kDropChar) p = PutUtf8(p, mapped);
  }
  out.resize(static_cast<size_t>(p - out.data()));
}

/// `text` with every character folded by FoldCaseChar; bytes that are not valid UTF-8 pass
/// unchanged, so a name that is not text still matches on its bytes. Appends to `out`.
void AppendFoldedCase(std::string& out, std::string_view text);
std::string FoldCase(std::string_view text);

/// `c` lower-cased when it is an ASCII capital letter; any other byte unchanged. Protocol and
/// format texts (HTTP header names and hosts, HTML tags, file name extensions, manifest keys)
/// ignore ASCII case only, whatever the locale says of other bytes.
constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
/// `text` with AsciiLower applied to every byte.
std::string AsciiLowerCase(std::string_view text);
/// The texts are equal once ASCII capitals are lower-cased.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
/// Where `needle` first occurs in `haystack` without regard to ASCII case; npos when nowhere.
size_t FindIgnoringAsciiCase(std::string_view haystack, std::string_view needle);

}  // namespace orvane
