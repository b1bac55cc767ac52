// The form names and queries are compared in by name search: case folded and accents dropped,
// so "vacanta" finds "Vacanță" and "cafe" finds "Café" however its é is stored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane {

/// The base letter of a Latin, Greek or Cyrillic letter that decomposes canonically into a
/// letter and combining marks ("ș" -> "s", "ấ" -> "a", "Ё" -> "Е"); any other character as it is.
uint32_t BaseLetter(uint32_t cp);
/// Whether `cp` is a combining mark (an accent stored apart from its letter).
bool IsCombiningMark(uint32_t cp);

/// Appends `text` with its combining marks dropped, every letter replaced by its base letter and
/// then case folded (FoldCaseChar). Bytes that are not valid UTF-8 pass unchanged, so a name
/// that is not text still matches on its bytes.
void AppendSearchFolded(std::string& out, std::string_view text);
std::string SearchFolded(std::string_view text);

}  // namespace orvane
