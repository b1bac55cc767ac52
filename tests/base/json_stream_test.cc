/*
 * Checks the streaming JSON reader by pulling tokens out of a ByteSource and comparing them with
 * what is expected. The Tokens helper drains a reader into a list of strings, with a failure as
 * the last entry, so whole documents compare in one step; tests that need the reader's state
 * between tokens call Next() themselves. Each Next() moves the reader on, and text(), intValue()
 * and textIsUtf8() are then asked about the token just returned, before the following call.
 */
#include "base/json_stream.h"

#include <gtest/gtest.h>

#include <cstring>

namespace orvane {
namespace {

// Hands out its text one byte per read, so every token crosses a refill.
class Dribble : public ByteSource {
 public:
  explicit Dribble(std::string_view text) : text_(text) {}
  Result<size_t> Read(char* buf, size_t size) override {
    // Zero bytes is how a source reports its end, so it comes back once the text is used up.
    if (text_.empty() || size == 0) return size_t{0};
    buf[0] = text_[0];
    text_.remove_prefix(1);
    return size_t{1};
  }

 private:
  // A view, not a copy: the string given to the constructor must outlive this source.
  std::string_view text_;
};

// Every token of a document, written out as "kind:text".
std::vector<std::string> Tokens(ByteSource& source) {
  JsonStreamReader r(source);
  std::vector<std::string> out;
  for (;;) {
    auto t = r.Next();
    // The error becomes the last entry, which is where the malformed cases look for it with
    // back().
    if (!t) {
      out.push_back("error:" + t.error());
      return out;
    }
    switch (*t) {
      case JsonToken::kBeginArray:
        out.push_back("[");
        break;
      case JsonToken::kEndArray:
        out.push_back("]");
        break;
      case JsonToken::kBeginObject:
        out.push_back("{");
        break;
      case JsonToken::kEndObject:
        out.push_back("}");
        break;
      case JsonToken::kKey:
        out.push_back("key:" + r.text());
        break;
      case JsonToken::kString:
        out.push_back("str:" + r.text());
        break;
      case JsonToken::kNumber:
        // An integer within the signed 64-bit range also gets its value: 12 gives "num:12=12",
        // while 1.5e-3 gives just "num:1.5e-3".
        out.push_back("num:" + r.text() +
                      (r.numberIsInt() ? "=" + std::to_string(r.intValue()) : ""));
        break;
      case JsonToken::kTrue:
        out.push_back("true");
        break;
      case JsonToken::kFalse:
        out.push_back("false");
        break;
      case JsonToken::kNull:
        out.push_back("null");
        break;
      // The end adds no entry, so an expected list closes with the document's last bracket.
      case JsonToken::kEnd:
      case JsonToken::kError:
        return out;
    }
  }
}

TEST(JsonStreamTest, ReadsEveryKindOfTokenWholeOrOneByteAtATime) {
  const std::string doc =
      " [ {\"k\" : \"a\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\ud83d\\ude00\\udcff\xff\"}, -0, 12, "
      "-9223372036854775808, 9223372036854775808, 1.5e-3, 0.25, 2E+2, true, false, null, [], {} "
      "]\n";
  const std::vector<std::string> want = {"[",
                                         "{",
                                         "key:k",
                                         "str:a\"\\/\b\f\n\r\t\xc3\xa9\xf0\x9f\x98\x80\xff\xff",
                                         "}",
                                         "num:-0=0",
                                         "num:12=12",
                                         "num:-9223372036854775808=-9223372036854775808",
                                         "num:9223372036854775808",
                                         "num:1.5e-3",
                                         "num:0.25",
                                         "num:2E+2",
                                         "true",
                                         "false",
                                         "null",
                                         "[",
                                         "]",
                                         "{",
                                         "}",
                                         "]"};
  StringByteSource whole(doc);
  EXPECT_EQ(Tokens(whole), want);
  // Reading uses a source up, so the second pass needs its own.
  Dribble dribble(doc);
  EXPECT_EQ(Tokens(dribble), want);
}

TEST(JsonStreamTest, TellsTextFromBytes) {
  StringByteSource source("[\"caf\xc3\xa9\", \"\xff\", \"\\udcff\", \"\\u00ff\"]");
  JsonStreamReader r(source);
  std::vector<bool> utf8;
  // An error also stops the loop; the list would then be too short and the comparison below would
  // fail.
  for (auto t = r.Next(); t && *t != JsonToken::kEnd; t = r.Next())
    if (*t == JsonToken::kString) utf8.push_back(r.textIsUtf8());
  EXPECT_EQ(utf8, (std::vector<bool>{true, false, false, true}));
}

TEST(JsonStreamTest, SkipsNestedValues) {
  StringByteSource source("{\"skip\":[1,{\"a\":[[]]},\"x\"],\"keep\":2}");
  JsonStreamReader r(source);
  ASSERT_EQ(*r.Next(), JsonToken::kBeginObject);
  ASSERT_EQ(*r.Next(), JsonToken::kKey);
  auto first = r.Next();
  // SkipValue takes the token already read, here the opening bracket, and consumes up to its
  // matching end. The inner brackets and the key "a" must not surface, so the next token is the
  // outer key "keep".
  ASSERT_TRUE(r.SkipValue(*first).ok());
  ASSERT_EQ(*r.Next(), JsonToken::kKey);
  EXPECT_EQ(r.text(), "keep");
  ASSERT_EQ(*r.Next(), JsonToken::kNumber);
  EXPECT_EQ(r.intValue(), 2);
  EXPECT_EQ(*r.Next(), JsonToken::kEndObject);
  EXPECT_EQ(*r.Next(), JsonToken::kEnd);
}

TEST(JsonStreamTest, MalformedTextFailsAtItsOffset) {
  // Offsets count from zero. A bad number or literal is reported where it starts, so "[1.]" fails
  // at byte 1, but "[01]" fails at byte 2 because 0 is already a whole number and the 1 after it
  // is out of place.
  struct Case {
    const char* input;
    const char* error;
  } cases[] = {
      {"[1,]", "unexpected character at byte 3"},
      {"[01]", "expected ',' or ']' at byte 2"},
      {"[1 2]", "expected ',' or ']' at byte 3"},
      {"{\"a\" 1}", "expected ':' at byte 5"},
      {"{\"a\":1]", "expected ',' or '}' at byte 6"},
      {"[-]", "malformed number at byte 1"},
      {"[1.]", "malformed number at byte 1"},
      {"[1e]", "malformed number at byte 1"},
      {"[tru]", "unexpected character at byte 1"},
      {"[\"a\\u12g4\"]", "malformed \\u escape at byte 3"},
      {"[] []", "content after the end of the document at byte 3"},
      {"[[[", "unexpected end of file at byte 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    StringByteSource source(c.input);
    auto tokens = Tokens(source);
    EXPECT_EQ(tokens.back(), std::string("error:") + c.error);
  }
  // The same error is answered again, never a token after it.
  StringByteSource source("[1,]");
  JsonStreamReader r(source);
  // Only a failed result stops this loop, since kEnd counts as success, so the input has to be
  // malformed.
  while (r.Next()) {
  }
  auto again = r.Next();
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "unexpected character at byte 3");
}

TEST(JsonStreamTest, NestingIsBounded) {
  std::string deep(100, '[');
  StringByteSource source(deep);
  JsonStreamReader r(source, JsonStreamReader::Limits{1024, 10});
  // Ten levels are allowed; the eleventh bracket, at offset 10, is the one refused.
  for (int i = 0; i < 10; ++i) ASSERT_EQ(*r.Next(), JsonToken::kBeginArray);
  auto t = r.Next();
  ASSERT_FALSE(t.ok());
  EXPECT_EQ(t.error(), "nesting deeper than 10 levels at byte 10");
}

}  // namespace
}  // namespace orvane
