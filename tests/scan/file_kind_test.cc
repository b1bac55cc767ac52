/*
 * Checks the mapping from a file name to its kind, one test per table row, and the mapping from
 * each kind's number to the text that stands for it, as one list.
 */
#include "scan/file_kind.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace orvane {
namespace {

struct KindCase {
  const char* name;
  FileKind kind;
};

class FileKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(FileKindTest, FromTheExtension) {
  EXPECT_EQ(KindOfFileName(GetParam().name), GetParam().kind) << GetParam().name;
}

// Digits at the end pass for a library version only behind ".so": "libfoo.so.1.2.3" is an
// application, while "photo.2024" is other. The lone byte \xe9 in the last row is not valid UTF-8
// and must not keep "png" from being recognised.
INSTANTIATE_TEST_SUITE_P(
    Names, FileKindTest,
    ::testing::Values(
        KindCase{"holiday.JPG", FileKind::kImage}, KindCase{"scan.tiff", FileKind::kImage},
        KindCase{"film.mkv", FileKind::kVideo}, KindCase{"clip.MoV", FileKind::kVideo},
        KindCase{"song.flac", FileKind::kAudio}, KindCase{"backup.tar.gz", FileKind::kArchive},
        KindCase{"installer.dmg", FileKind::kArchive}, KindCase{"report.pdf", FileKind::kDocument},
        KindCase{"notes.md", FileKind::kDocument}, KindCase{"main.cc", FileKind::kCode},
        KindCase{"index.ts", FileKind::kCode}, KindCase{"libssl.so.3", FileKind::kApplication},
        KindCase{"libfoo.so.1.2.3", FileKind::kApplication},
        KindCase{"libz.dylib", FileKind::kApplication},
        KindCase{"setup.exe", FileKind::kApplication}, KindCase{"syslog.log", FileKind::kSystem},
        KindCase{"places.sqlite", FileKind::kSystem},
        // No extension, a hidden file's leading dot, an unknown or overlong one,
        // a trailing dot, digits that are no library version.
        KindCase{"Makefile", FileKind::kOther}, KindCase{".profile", FileKind::kOther},
        KindCase{"data.xyzzy", FileKind::kOther}, KindCase{"a.verylongextension", FileKind::kOther},
        KindCase{"name.", FileKind::kOther}, KindCase{"photo.2024", FileKind::kOther},
        KindCase{"caf\xe9.png", FileKind::kImage}));

TEST(FileKindTest, NamesOnTheWire) {
  std::vector<std::string_view> names;
  // The cast relies on kinds numbered from 0 without gaps. Comparing whole vectors pins spelling,
  // order and count together, so renaming or moving a kind fails here.
  for (int k = 0; k < kFileKindCount; ++k) names.push_back(FileKindName(FileKind(k)));
  EXPECT_EQ(names, (std::vector<std::string_view>{"image", "video", "audio", "archive", "document",
                                                  "code", "application", "system", "other"}));
}

}  // namespace
}  // namespace orvane
