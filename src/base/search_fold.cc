/*
 * Folds text for name search by running AppendMapped with a per-character map built from two
 * generated tables, one of accented letters and one of combining marks. ASCII bytes never reach
 * that map, because AppendMapped lower-cases them itself.
 */
#include "base/search_fold.h"

#include <algorithm>
#include <iterator>

#include "base/text_case.h"

namespace orvane {

namespace {

struct AccentedLetter {
  uint16_t letter;
  uint16_t base;
};
struct MarkRange {
  uint16_t first;
  uint16_t last;
};

#include "base/accent_table.inc"

// The table's span: anything outside needs no look.
constexpr uint32_t kFirstAccented = kAccentedLetters[0].letter;
constexpr uint32_t kLastAccented = kAccentedLetters[std::size(kAccentedLetters) - 1].letter;

}  // namespace

uint32_t BaseLetter(uint32_t cp) {
  if (cp < kFirstAccented || cp > kLastAccented) return cp;
  // The binary search and the span check above it both need the table sorted by ascending letter.
  auto it = std::lower_bound(std::begin(kAccentedLetters), std::end(kAccentedLetters), cp,
                             [](const AccentedLetter& a, uint32_t c) { return a.letter < c; });
  return it != std::end(kAccentedLetters) && it->letter == cp ? it->base : cp;
}

bool IsCombiningMark(uint32_t cp) {
  if (cp < kCombiningMarks[0].first) return false;
  for (const MarkRange& r : kCombiningMarks) {
    // Ranges ascend, so a code point below this start lies in a gap and no later range can hold
    // it.
    if (cp < r.first) return false;
    if (cp <= r.last) return true;
  }
  return false;
}

void AppendSearchFolded(std::string& out, std::string_view text) {
  AppendMapped(out, text, [](uint32_t cp) {
    return IsCombiningMark(cp) ? kDropChar : FoldCaseChar(BaseLetter(cp));
  });
}

std::string SearchFolded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendSearchFolded(out, text);
  return out;
}

}  // namespace orvane
