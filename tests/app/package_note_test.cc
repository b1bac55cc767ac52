// The About box's package-manager line is the page catalogue's "update.packageManaged", in
// both languages: the window shows what a translator sees in the catalogue.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/program.h"

namespace orvane {
namespace {

std::string catalogueText(const std::string& language, const std::string& key) {
  auto root = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
  std::ifstream in(root / "frontend/src/lib/locales" / (language + ".ts"));
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  size_t at = all.find("\n    " + key + ":");  // the text may wrap to the next line
  if (at == std::string::npos) return "(no " + key + " in " + language + ".ts)";
  at = all.find('"', at) + 1;
  return all.substr(at, all.find('"', at) - at);
}

TEST(PackageManagerNote, IsTheCataloguesTextInEachLanguage) {
  EXPECT_EQ(PackageManagerNote("en"), catalogueText("en", "packageManaged"));
  EXPECT_EQ(PackageManagerNote("ro"), catalogueText("ro", "packageManaged"));
  EXPECT_EQ(PackageManagerNote("de"), PackageManagerNote("en"));
}

}  // namespace
}  // namespace orvane
