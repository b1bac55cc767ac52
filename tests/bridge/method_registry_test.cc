/*
 * Calls C++ methods by name through a MethodRegistry, with arguments given as a JSON list, and
 * compares the JSON text or the error that comes back. The fixture binds methods of one Target,
 * and Target counts its calls, so a test can tell a call refused beforehand from one that ran.
 * GoogleTest builds a new fixture for each test, so the count starts at 0 and extra bindings stay
 * within their test.
 */
#include "bridge/method_registry.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace orvane {
namespace {

// The methods cover different return kinds: plain values, void, Result with an error, ready-made
// JSON and an exception. Throws does not count its call.
struct Target {
  int calls = 0;
  // Holds the bytes Echo received, so a test can check the decoded argument apart from the encoded
  // answer.
  std::string last;
  std::string Echo(const std::string& s) {
    ++calls;
    last = s;
    return s;
  }
  bool Flip(bool b) {
    ++calls;
    return !b;
  }
  Result<void> Fails() {
    ++calls;
    return Error{"it broke"};
  }
  // RawJson goes into the answer as it stands, where a std::string would be quoted and escaped.
  Result<RawJson> Listing(const std::string& path) {
    ++calls;
    if (path.empty()) return Error{"file does not exist"};
    return RawJson{"{\"path\":1}"};
  }
  void Nothing() { ++calls; }
  // Answers in text so that the test sees the exact number the method was given.
  std::string Depth(int d) {
    ++calls;
    return std::to_string(d);
  }
  // Pairs a signed with an unsigned 64-bit parameter, whose ranges differ at both ends.
  std::string Sizes(int64_t a, uint64_t b) {
    ++calls;
    return std::to_string(a) + " " + std::to_string(b);
  }
  Result<bool> Throws() { throw std::runtime_error("surprise"); }
};

class MethodRegistryTest : public ::testing::Test {
 protected:
  // NamesAreSorted lists exactly these six names, so a method bound here must be added there too.
  // Depth and Sizes are bound in the one test that needs them.
  void SetUp() override {
    reg.Bind("t.T.Echo", target, &Target::Echo);
    reg.Bind("t.T.Flip", target, &Target::Flip);
    reg.Bind("t.T.Fails", target, &Target::Fails);
    reg.Bind("t.T.Listing", target, &Target::Listing);
    reg.Bind("t.T.Nothing", target, &Target::Nothing);
    reg.Bind("t.T.Throws", target, &Target::Throws);
  }
  std::shared_ptr<Target> target = std::make_shared<Target>();
  MethodRegistry reg;
};

TEST_F(MethodRegistryTest, RefusesWrongCallsWithoutRunningTheMethod) {
  struct Case {
    const char* name;
    const char* args;
    // Messages are compared word for word: arguments are numbered from 1, "argument" is singular
    // only for 1, and names must match in case.
    const char* error;
  } cases[] = {
      {"t.T.Echo", "[]", "t.T.Echo takes 1 argument, got 0"},
      {"t.T.Echo", R"(["a", "b"])", "t.T.Echo takes 1 argument, got 2"},
      {"t.T.Echo", "[1]", "t.T.Echo: argument 1 must be a string"},
      {"t.T.Echo", "[null]", "t.T.Echo: argument 1 must be a string"},
      {"t.T.Echo", R"([["a"]])", "t.T.Echo: argument 1 must be a string"},
      {"t.T.Flip", R"(["true"])", "t.T.Flip: argument 1 must be a boolean"},
      {"t.T.Nothing", "[0]", "t.T.Nothing takes 0 arguments, got 1"},
      {"t.T.Echo", R"({"0": "a"})", "t.T.Echo: the arguments must be a list"},
      {"t.T.Missing", "[]", "unknown method \"t.T.Missing\""},
      {"t.t.echo", R"(["a"])", "unknown method \"t.t.echo\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args);
    Answer a = reg.Call(c.name, ParseJson(c.args));
    // ASSERT leaves the test here, before error() is asked of an answer that has none.
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error(), c.error);
  }
  // One check after the loop covers the whole table, since a single call that got through would
  // leave the count above 0.
  EXPECT_EQ(target->calls, 0);
}

// A whole-number parameter takes only whole numbers its type holds: anything else is refused
// before the method runs, never wrapped or cut (a conversion from 1e300 is not even defined).
TEST_F(MethodRegistryTest, WholeNumbersOutOfRangeOrNotWholeAreRefused) {
  reg.Bind("t.T.Depth", target, &Target::Depth);
  reg.Bind("t.T.Sizes", target, &Target::Sizes);
  const std::string intRange = "a whole number from -2147483648 to 2147483647";
  struct Case {
    const char* name;
    const char* args;
    // The values sit at or beyond the edges: 2147483648 is one too many for int, and
    // 18446744073709551615 cut to 32 bits would turn into -1. 1.8446744073709552e19 is 2^64, one
    // more than uint64_t holds.
    std::string error;
  } refused[] = {
      {"t.T.Depth", "[1e300]", "t.T.Depth: argument 1 must be " + intRange},
      {"t.T.Depth", "[-1e300]", "t.T.Depth: argument 1 must be " + intRange},
      {"t.T.Depth", "[2147483648]", "t.T.Depth: argument 1 must be " + intRange},
      {"t.T.Depth", "[-2147483649]", "t.T.Depth: argument 1 must be " + intRange},
      {"t.T.Depth", "[1.5]", "t.T.Depth: argument 1 must be " + intRange},
      {"t.T.Depth", "[18446744073709551615]", "t.T.Depth: argument 1 must be " + intRange},
      {"t.T.Sizes", "[9.3e18, 0]",
       "t.T.Sizes: argument 1 must be a whole number from -9223372036854775808 to "
       "9223372036854775807"},
      {"t.T.Sizes", "[0, -1]",
       "t.T.Sizes: argument 2 must be a whole number from 0 to 18446744073709551615"},
      {"t.T.Sizes", "[0, 1.8446744073709552e19]",
       "t.T.Sizes: argument 2 must be a whole number from 0 to 18446744073709551615"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args);
    Answer a = reg.Call(c.name, ParseJson(c.args));
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error(), c.error);
  }
  // Checked before the accepted calls below, which do raise the count.
  EXPECT_EQ(target->calls, 0);

  struct Good {
    const char* name;
    const char* args;
    // What counts is the value and not its spelling, so 3.0 and 1e3 are whole numbers and -0.0
    // arrives as 0. Both ends of each range are accepted.
    const char* json;
  } taken[] = {
      {"t.T.Depth", "[2147483647]", "\"2147483647\""},
      {"t.T.Depth", "[-2147483648]", "\"-2147483648\""},
      {"t.T.Depth", "[3.0]", "\"3\""},
      {"t.T.Depth", "[-0.0]", "\"0\""},
      {"t.T.Sizes", "[-9223372036854775808, 18446744073709551615]",
       "\"-9223372036854775808 18446744073709551615\""},
      {"t.T.Sizes", "[1e3, 2e3]", "\"1000 2000\""},
  };
  for (const auto& c : taken) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args);
    Answer a = reg.Call(c.name, ParseJson(c.args));
    ASSERT_TRUE(a.ok()) << a.error();
    // The answer is JSON text, so a returned string keeps its quotes.
    EXPECT_EQ(*a, c.json);
  }
}

TEST_F(MethodRegistryTest, EncodesResultsAndErrors) {
  struct Case {
    const char* name;
    const char* args;
    const char* json;   // expected answer, or null for an error
    // Just one of json and error is set in a row, and json decides which branch below runs. An
    // error the method returns is passed on unchanged, while an exception gets the method's name
    // in front.
    const char* error;  // expected error
  } cases[] = {
      {"t.T.Echo", R"(["a \"q\" é"])", R"("a \"q\" é")", nullptr},
      {"t.T.Flip", "[false]", "true", nullptr},
      {"t.T.Fails", "[]", nullptr, "it broke"},
      {"t.T.Listing", R"(["/x"])", R"({"path":1})", nullptr},
      {"t.T.Listing", R"([""])", nullptr, "file does not exist"},
      {"t.T.Nothing", "[]", "null", nullptr},
      {"t.T.Throws", "[]", nullptr, "t.T.Throws failed: surprise"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args);
    Answer a = reg.Call(c.name, ParseJson(c.args));
    if (c.json) {
      ASSERT_TRUE(a.ok()) << a.error();
      EXPECT_EQ(*a, c.json);
    } else {
      ASSERT_FALSE(a.ok());
      EXPECT_EQ(a.error(), c.error);
    }
  }
}

TEST_F(MethodRegistryTest, FileNamesThatAreNotUtf8RoundTrip) {
  // A path from a listing comes back as \udcXX escapes and must reach the method as the same
  // bytes, and go out again the same way.
  Answer a = reg.Call("t.T.Echo", ParseJson(R"(["/tmp/a\udcffb"])"));
  ASSERT_TRUE(a.ok());
  // The literal is split because b is a hex digit and would otherwise be read as part of the \xff
  // escape.
  EXPECT_EQ(target->last, std::string("/tmp/a\xff"
                                      "b"));
  EXPECT_EQ(*a, R"("/tmp/a\udcffb")");
}

TEST_F(MethodRegistryTest, NamesAreSorted) {
  // Binding order was Echo, Flip, Fails, so Fails before Flip shows that the list is sorted.
  EXPECT_EQ(reg.Names(), (std::vector<std::string>{"t.T.Echo", "t.T.Fails", "t.T.Flip",
                                                   "t.T.Listing", "t.T.Nothing", "t.T.Throws"}));
}

}  // namespace
}  // namespace orvane
