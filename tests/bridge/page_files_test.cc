/*
 * Checks the web page files and the icon built into the program. The page test starts from
 * index.html, collects the assets it refers to and looks each one up among the embedded files,
 * comparing its type with what ContentTypeFor gives. The icon test reads the PNG header bytes
 * directly.
 */
#include "bridge/page_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

namespace orvane {
namespace {

TEST(ContentTypeFor, ByExtension) {
  struct Case {
    const char* name;
    // The last extension decides, in either case, so x.js.map goes by map. A dot in a folder name
    // does not count, and unknown or absent extensions give application/octet-stream.
    const char* type;
  } cases[] = {
      {"index.html", "text/html; charset=utf-8"},
      {"assets/index-DiwrgTda.js", "text/javascript; charset=utf-8"},
      {"assets/index-B1a2.CSS", "text/css; charset=utf-8"},
      {"favicon.svg", "image/svg+xml"},
      {"icon.png", "image/png"},
      {"assets/font.woff2", "font/woff2"},
      {"assets/x.js.map", "application/json"},
      {"README", "application/octet-stream"},
      {"dir.v2/file", "application/octet-stream"},
      {"archive.tar.gz", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(ContentTypeFor(c.name), c.type) << c.name;
}

TEST(EmbeddedPage, HoldsIndexAndEveryFileItNames) {
  auto files = EmbeddedPageFiles();
  ASSERT_FALSE(files.empty());
  EXPECT_TRUE(std::is_sorted(files.begin(), files.end(),
                             [](const auto& a, const auto& b) { return a.path < b.path; }));
  // Returns a pointer into files, or null when no path matches exactly.
  auto find = [&](std::string_view path) -> const EmbeddedFile* {
    for (const auto& f : files)
      if (f.path == path) return &f;
    return nullptr;
  };
  const EmbeddedFile* index = find("index.html");
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->contentType, "text/html; charset=utf-8");
  // A named copy is needed because the regex iterators point into this string while the loop runs.
  std::string html(index->data);
  EXPECT_NE(html.find("id=\"root\""), std::string::npos);

  // Every script and style sheet index.html loads from assets/ is compiled in, with its type.
  std::regex ref(R"re((?:src|href)="(?:\./|/)?(assets/[^"]+)")re");
  int refs = 0;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), ref); it != std::sregex_iterator();
       ++it) {
    ++refs;
    // Group 1 leaves out a leading "./" or "/", so "./assets/a.js" is looked up as "assets/a.js",
    // the form the embedded paths have.
    std::string path = (*it)[1];
    const EmbeddedFile* f = find(path);
    ASSERT_NE(f, nullptr) << path;
    EXPECT_EQ(f->contentType, ContentTypeFor(path));
    EXPECT_FALSE(f->data.empty()) << path;
  }
  // The placeholder page (built without the page) has no assets; the real one has its script
  // and its style sheet.
  if (files.size() > 1) {
    EXPECT_GE(refs, 2);
  }
}

TEST(EmbeddedAppIcon, Is1024SquareRgbaPng) {
  std::string_view png = EmbeddedAppIcon();
  // 33 bytes hold the 8-byte signature and the whole IHDR chunk: 4 for length, 4 for type, 13 of
  // data and 4 of checksum.
  ASSERT_GE(png.size(), 33u);
  EXPECT_EQ(png.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  // PNG numbers are big-endian, so 1024 is 00 00 04 00. The cast to uint8_t comes first because
  // char may be signed, and a byte of 0x80 or more would then spread ones into the higher bits.
  auto be32 = [&](size_t at) {
    return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
           (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
  };
  EXPECT_EQ(be32(16), 1024u);      // width
  EXPECT_EQ(be32(20), 1024u);      // height
  EXPECT_EQ(uint8_t(png[24]), 8);  // bit depth
  EXPECT_EQ(uint8_t(png[25]), 6);  // colour type: RGBA
}

}  // namespace
}  // namespace orvane
