#include "base/text_case.h"

#include <gtest/gtest.h>

#include <string>

namespace orvane {
namespace {

TEST(LowerCaseTest, LowerCaseIsUnicodeAndKeepsInvalidBytes) {
  EXPECT_EQ(LowerCase("SMBFS"), "smbfs");
  EXPECT_EQ(LowerCase("\xC3\x84\xCE\xA3\xD0\x96"), "\xC3\xA4\xCF\x83\xD0\xB6");  // ÄΣЖ -> äσж
  EXPECT_EQ(LowerCase("A\xff\xC3"), "a\xff\xC3");
  EXPECT_EQ(LowerCase("\xED\xA0\x80"), "\xED\xA0\x80");  // an encoded surrogate is not UTF-8
}

TEST(FoldCaseTest, FoldsBySimpleCaseFolding) {
  struct Case {
    const char* text;
    const char* folded;
  };
  const Case cases[] = {
      {"ReadMe.TXT", "readme.txt"},
      // Final sigma and capital sigma fold alike, as lower-casing alone would not do.
      {"\xce\x9f\xce\x94\xce\x9f\xce\xa3", "\xce\xbf\xce\xb4\xce\xbf\xcf\x83"},  // ΟΔΟΣ
      {"\xce\xbf\xce\xb4\xce\xbf\xcf\x82", "\xce\xbf\xce\xb4\xce\xbf\xcf\x83"},  // οδος
      {"\xc5\xbf", "s"},                                                         // long s
      {"\xe2\x84\xaa", "k"},                                                     // Kelvin sign
      {"\xc3\x84pfel", "\xc3\xa4pfel"},                                          // Äpfel
      {"\xe1\xba\x9e", "\xc3\x9f"},                                              // capital sharp s
      // Simple folding keeps sharp s one character, and the Turkic I's their own.
      {"Stra\xc3\x9f"
       "e",
       "stra\xc3\x9f"
       "e"},
      {"\xc4\xb0\xc4\xb1", "\xc4\xb0\xc4\xb1"},
      // Bytes that are not UTF-8 pass unchanged.
      {"CAF\xe9", "caf\xe9"},
  };
  for (const Case& c : cases) EXPECT_EQ(FoldCase(c.text), c.folded) << c.text;
}

// Protocol texts ignore the case of ASCII letters only: no byte outside A-Z changes, whatever the
// locale, so a UTF-8 sequence or a Turkic capital never matches an ASCII letter.
TEST(AsciiCaseTest, OnlyAsciiLettersIgnoreCase) {
  EXPECT_EQ(AsciiLowerCase("Content-Type: TEXT/Html"), "content-type: text/html");
  EXPECT_EQ(AsciiLowerCase("\xC3\x84\xC4\xB0@[`{Z"), "\xC3\x84\xC4\xB0@[`{z");
  struct {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"Bearer ", "bearer ", true},
      {"LOCALHOST:80", "localhost:80", true},
      {"", "", true},
      {"abc", "abcd", false},
      {"\xC4\xB0", "i", false},
      {"@", "`", false},
      {"[", "{", false},
  };
  for (const auto& c : cases) EXPECT_EQ(EqualsIgnoringAsciiCase(c.a, c.b), c.equal) << c.a;

  EXPECT_EQ(FindIgnoringAsciiCase("<!doctype html><HTML><Head>", "<head"), 21u);
  EXPECT_EQ(FindIgnoringAsciiCase("<body></BODY>", "</body"), 6u);
  EXPECT_EQ(FindIgnoringAsciiCase("<he", "<head"), std::string::npos);
  EXPECT_EQ(FindIgnoringAsciiCase("abc", ""), 0u);
}

}  // namespace
}  // namespace orvane
