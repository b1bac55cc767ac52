/*
 * Checks the JSON text helpers in both directions: AppendJsonString, AppendJsonDouble and
 * JsonWriter produce text, and ParseJson reads it back or throws JsonParseError. Strings may hold
 * arbitrary bytes, so the writer and the reader must agree on how a byte outside valid UTF-8 is
 * spelled. Most checks compare exact output, because a changed spelling would matter even if it
 * still parsed.
 */
#include "base/json_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace orvane {
namespace {

struct StringCase {
  // Printed on failure, since the bytes themselves may not be printable.
  const char* label;
  std::string bytes;
  std::string json;
};

// Valid UTF-8 passes through; each byte of an invalid sequence becomes \udcXX; and the reader
// turns the text back into exactly the same bytes.
TEST(JsonTextTest, StringsRoundTripEveryByteSequence) {
  const StringCase cases[] = {
      {"ascii", "plain", R"("plain")"},
      {"escapes", "q\"b\\n\nt\tc\x01", R"("q\"b\\n\nt\tc\u0001")"},
      {"utf-8", "ș ț — …  😀", "\"ș ț — …  😀\""},
      {"latin-1 byte", "caf\xe9", R"("caf\udce9")"},
      {"stray continuation", "\x80x", R"("\udc80x")"},
      {"encoded surrogate", "\xed\xa0\x80", R"("\udced\udca0\udc80")"},
      {"overlong slash", "\xc0\xaf", R"("\udcc0\udcaf")"},
      {"truncated sequence", "a\xe2\x82", R"("a\udce2\udc82")"},
      {"above U+10FFFF", "\xf4\x90\x80\x80", R"("\udcf4\udc90\udc80\udc80")"},
      {"0xff", "\xff", R"("\udcff")"},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendJsonString(out, c.bytes);
    EXPECT_EQ(out, c.json) << c.label;
    EXPECT_EQ(ParseJson(out).get<std::string>(), c.bytes) << c.label;
  }
}

TEST(JsonTextTest, ReaderDecodesWhatBrowsersWrite) {
  // JSON.stringify escapes lone surrogates and may escape anything else.
  EXPECT_EQ(ParseJson(R"("\ud83d\ude00")").get<std::string>(), "😀");
  EXPECT_EQ(ParseJson(R"("\u0219\/")").get<std::string>(), "ș/");
  // Hex digits are accepted in upper case too.
  EXPECT_EQ(ParseJson(R"("\uDCE9")").get<std::string>(), "\xe9");
  // A lone surrogate we never send stands for the replacement character.
  EXPECT_EQ(ParseJson(R"("\ud800x")").get<std::string>(), "\xef\xbf\xbdx");
  // The low byte 0x41 is plain ASCII, which is never sent in this form, so it is not turned back
  // into "A".
  EXPECT_EQ(ParseJson(R"("\udc41")").get<std::string>(), "\xef\xbf\xbd");

  auto v =
      ParseJson(R"( {"name":"main.App.X","args":[1,-2,18446744073709551615,1.5,true,null,{}]} )");
  EXPECT_EQ(v["name"], "main.App.X");
  EXPECT_EQ(v["args"][0].get<int64_t>(), 1);
  EXPECT_EQ(v["args"][1].get<int64_t>(), -2);
  // This value is 2^64 - 1; going through a signed integer or a double would lose it.
  EXPECT_EQ(v["args"][2].get<uint64_t>(), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(v["args"][3].get<double>(), 1.5);
  EXPECT_TRUE(v["args"][5].is_null());
}

TEST(JsonTextTest, ReaderRefusesMalformedText) {
  for (const char* bad : {"", "{", "[1,]", "{\"a\" 1}", "\"abc", "\"\\x\"", "01", "1.", "-",
                          "[1] x", "tru", "\"a\nb\"", "\"\\u12\""}) {
    EXPECT_THROW(ParseJson(bad), JsonParseError) << bad;
  }
  std::string deep(300, '[');
  EXPECT_THROW(ParseJson(deep), JsonParseError);
}

TEST(JsonTextTest, NumbersAreShortestAndExact) {
  struct {
    double v;
    const char* text;
  } cases[] = {{0, "0"},        {100, "100"},
               {12.5, "12.5"},  {1.0 / 3 * 100, "33.33333333333333"},
               {1e-7, "1e-07"}, {77.77777777777777, "77.77777777777777"}};
  for (const auto& c : cases) {
    std::string out;
    AppendJsonDouble(out, c.v);
    EXPECT_EQ(out, c.text);
    // The short text must still parse to the identical double, not merely a close one.
    EXPECT_EQ(std::stod(out), c.v);
  }
  JsonWriter w;
  // The writer places commas and colons itself, so callers only name keys and values in order.
  w.BeginObject().Key("u").Uint(UINT64_MAX).Key("i").Int(INT64_MIN).Key("a").BeginArray();
  // JSON has no infinity, so it is written as null, which gives the second null in the expected
  // array.
  w.Bool(false).Null().Double(std::numeric_limits<double>::infinity()).EndArray().EndObject();
  EXPECT_EQ(w.str(),
            R"({"u":18446744073709551615,"i":-9223372036854775808,"a":[false,null,null]})");
}

}  // namespace
}  // namespace orvane
