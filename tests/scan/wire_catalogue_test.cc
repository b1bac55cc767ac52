// The numbers the page and the backend share on the wire have one source, the backend's
// headers; the page's copy in frontend/src/lib/types.ts must say the same, or this fails.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "scan/file_kind.h"
#include "scan/records.h"
#include "scan/treemap_query.h"

namespace orvane {
namespace {

std::string PageTypes() {
  std::ifstream in(std::string(ORVANE_SOURCE_DIR) + "/frontend/src/lib/types.ts");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(WireCatalogueTest, ThePageNamesTheBackendsNumbers) {
  const std::string page = PageTypes();
  ASSERT_FALSE(page.empty());
  std::map<std::string, long> constants;
  const std::regex constant(R"(export const ([A-Z_]+) = (\d+);)");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), constant);
       it != std::sregex_iterator(); ++it)
    constants[(*it)[1]] = std::stol((*it)[2]);
  const std::map<std::string, long> backend = {
      {"LISTING_FOLDER", kListingFolder},
      {"LISTING_RESTRICTED", kListingRestricted},
      {"LISTING_UNREADABLE", kListingUnreadable},
      {"LISTING_OTHER_VOLUME", kListingOtherVolume},
      {"LISTING_NOT_SCANNED", kListingNotScanned},
      {"LISTING_EXCLUDED", kListingExcluded},
      {"LISTING_GONE", kListingGone},
      {"TILE_FOLDER", kTileFolder},
      {"TILE_PROTECTED_FOLDER", kTileProtectedFolder},
  };
  for (const auto& [name, value] : backend) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(constants.contains(name)) << "the page does not name it";
    EXPECT_EQ(constants.at(name), value);
  }

  // The kinds of file, in the backend's order: a tile's kind is its index in FILE_KINDS.
  std::smatch list;
  ASSERT_TRUE(std::regex_search(page, list, std::regex(R"(FILE_KINDS = \[([^\]]*)\])")));
  std::vector<std::string> kinds;
  const std::string body = list[1];
  const std::regex quoted("\"([a-z]+)\"");
  for (auto it = std::sregex_iterator(body.begin(), body.end(), quoted);
       it != std::sregex_iterator(); ++it)
    kinds.push_back((*it)[1]);
  std::vector<std::string> expected;
  for (int k = 0; k < kFileKindCount; ++k)
    expected.emplace_back(FileKindName(static_cast<FileKind>(k)));
  EXPECT_EQ(kinds, expected);
}

}  // namespace
}  // namespace orvane
