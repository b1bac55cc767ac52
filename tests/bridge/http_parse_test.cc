/*
 * Runs the HTTP parsing helpers over tables, where a row pairs raw bytes with the result they must
 * give. ParseRequestHead fills a RequestHead, and the body tests pass that head on to BodyDecoder
 * or CheckStreamedLength, so parsing has to succeed first. HeadFinder and BodyDecoder carry state
 * between calls, so their rows run twice, with all bytes at once and with one more byte at a time,
 * and both runs must agree. A status of 0 means accepted; other values are HTTP error codes.
 */
#include "bridge/http_parse.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(HttpParseTest, PercentDecodingByTheTable) {
  struct Case {
    std::string in;
    bool plus;
    // Malformed escapes pass through unchanged: in "%2x%" the x is no hex digit and the last % has
    // nothing after it. The decoded NUL is built with std::string(1, '\0') because a plain "\0"
    // literal would convert to an empty string.
    std::string out;
  } cases[] = {
      {"caf%C3%A9%20scan.json", false, "caf\xc3\xa9 scan.json"},
      {"a+b", false, "a+b"},
      {"a+b", true, "a b"},
      {"%2x%", false, "%2x%"},
      {"%4", false, "%4"},
      {"%41%4a%4A", false, "AJJ"},
      {"%00", false, std::string(1, '\0')},
      {"", true, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PercentDecode(c.in, c.plus), c.out) << c.in;
  // QueryParam decodes the value and reads + as a space. A name without = is present with an empty
  // value, which differs from nullopt for a name that is absent.
  EXPECT_EQ(QueryParam("a=1&name=caf%C3%A9+x&b", "name"), "caf\xc3\xa9 x");
  EXPECT_EQ(QueryParam("a=1&b", "b"), "");
  EXPECT_EQ(QueryParam("a=1", "name"), std::nullopt);
}

TEST(HttpParseTest, RequestHeadsByTheTable) {
  struct Case {
    const char* what;
    // The head comes without the blank line that ends it, the same form HeadFinder marks out, so
    // an empty line inside it is an error.
    std::string head;
    int status;
  } cases[] = {
      {"plain", "GET /x?y=1 HTTP/1.1\r\nHost: a\r\nX-A:  b \t", 0},
      {"no headers", "GET / HTTP/1.0", 0},
      {"lower-case method", "get / HTTP/1.1", 400},
      {"no target slash", "GET x HTTP/1.1", 400},
      {"two spaces", "GET  / HTTP/1.1", 400},
      {"HTTP/2", "GET / HTTP/2", 400},
      {"NUL in the path", "GET /a%00b HTTP/1.1", 400},
      {"folded line", "GET / HTTP/1.1\r\nA: b\r\n c", 400},
      {"no colon", "GET / HTTP/1.1\r\nAb", 400},
      {"empty name", "GET / HTTP/1.1\r\n: b", 400},
      {"space in the name", "GET / HTTP/1.1\r\nA b: c", 400},
      {"bare CR in a value", "GET / HTTP/1.1\r\nA: b\rc", 400},
      {"empty line inside", "GET / HTTP/1.1\r\nA: b\r\n\r\nC: d", 400},
  };
  for (const Case& c : cases) {
    RequestHead h;
    EXPECT_EQ(ParseRequestHead(c.head, h), c.status) << c.what;
  }
  // The path arrives decoded but the query stays raw, so that QueryParam can split at & and =
  // before it decodes. Header names match in either case, and spaces and tabs around a value are
  // dropped.
  RequestHead h;
  ASSERT_EQ(ParseRequestHead("POST /a%20b?q=%20 HTTP/1.1\r\nHOST: x\r\nX-A:  b \t\r\n"
                             "Connection: Close",
                             h),
            0);
  EXPECT_EQ(h.method, "POST");
  EXPECT_EQ(h.path, "/a b");
  EXPECT_EQ(h.query, "q=%20");
  EXPECT_EQ(h.Header("host"), "x");
  EXPECT_EQ(h.Header("x-a"), "b");
  EXPECT_FALSE(h.keepAlive);
  // HTTP/1.0 closes the connection unless told otherwise, so keepAlive can be true here only
  // because of the header.
  RequestHead old;
  ASSERT_EQ(ParseRequestHead("GET / HTTP/1.0\r\nConnection: keep-alive", old), 0);
  EXPECT_TRUE(old.keepAlive);
}

// The same answer whether the bytes come at once or one at a time.
TEST(HttpParseTest, HeadsAreFoundHoweverTheyAreCut) {
  struct Case {
    const char* what;
    std::string received;
    // The limit is 100 bytes and leaves out the closing blank line: 5 for "GET /", 86 letters and
    // 9 for " HTTP/1.1" make exactly 100 and are found. Leading blank lines do count, so a head of
    // 94 bytes that would fit alone is too large after 24 bytes of them.
    HeadFinder::State state;
    std::string head;  // when found
  } cases[] = {
      {"a head", "GET / HTTP/1.1\r\nA: b\r\n\r\nbody", HeadFinder::State::kFound,
       "GET / HTTP/1.1\r\nA: b"},
      {"after blank lines", "\r\n\r\nGET / HTTP/1.1\r\n\r\n", HeadFinder::State::kFound,
       "GET / HTTP/1.1"},
      {"not yet", "GET / HTTP/1.1\r\nA: b\r\n", HeadFinder::State::kNotYet, ""},
      {"only blank lines, within the limit", std::string(60, '\r') + "\r\n",
       HeadFinder::State::kNotYet, ""},
      {"blank lines past the limit",
       [] {
         // Sixty line ends are 120 bytes, past the limit of 100 with no head begun.
         std::string s;
         for (int i = 0; i < 60; ++i) s += "\r\n";
         return s;
       }(),
       HeadFinder::State::kTooLarge, ""},
      {"blank lines and a head past the limit together",
       "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\nGET /" + std::string(80, 'a') +
           " HTTP/1.1\r\n\r\n",
       HeadFinder::State::kTooLarge, ""},
      {"a head past the limit, unended", "GET /" + std::string(200, 'a'),
       HeadFinder::State::kTooLarge, ""},
      {"exactly the limit", "GET /" + std::string(100 - 14, 'a') + " HTTP/1.1\r\n\r\n",
       HeadFinder::State::kFound, "GET /" + std::string(100 - 14, 'a') + " HTTP/1.1"},
  };
  for (const Case& c : cases) {
    for (bool byByte : {false, true}) {
      HeadFinder f(100);
      HeadFinder::State state = HeadFinder::State::kNotYet;
      if (byByte) {
        // Look gets the whole prefix received so far, not just the new byte, and the same finder
        // must be used throughout. The loop stops at the first answer other than kNotYet.
        for (size_t n = 1; n <= c.received.size() && state == HeadFinder::State::kNotYet; ++n) {
          state = f.Look(std::string_view(c.received).substr(0, n));
        }
      } else {
        state = f.Look(c.received);
      }
      EXPECT_EQ(state, c.state) << c.what << (byByte ? " (by byte)" : "");
      if (state == HeadFinder::State::kFound) {
        // begin() and end() are offsets into the received bytes. After two blank lines, "GET /
        // HTTP/1.1" runs from 4 to 18.
        EXPECT_EQ(c.received.substr(f.begin(), f.end() - f.begin()), c.head) << c.what;
      }
    }
  }
}

TEST(HttpParseTest, BodiesByTheTable) {
  struct Case {
    const char* what;
    std::string headers;
    std::string received;
    int beginStatus;  // from the head alone
    // Chunked bodies pass Begin and can fail only while being fed. Chunk sizes are hex: two chunks
    // of 40 are 64 bytes each, and the second size line already brings the total to 128, over 100,
    // so 413 comes before its data.
    int status;       // once the bytes are fed
    bool done;
    std::string body;
    std::string leftover;
  } cases[] = {
      {"none", "", "GET /", 0, 0, true, "", "GET /"},
      {"by length", "Content-Length: 5\r\n", "helloGET", 0, 0, true, "hello", "GET"},
      {"by length, short", "Content-Length: 5\r\n", "hel", 0, 0, false, "hel", ""},
      {"zero length", "Content-Length: 0\r\n", "x", 0, 0, true, "", "x"},
      {"over the limit", "Content-Length: 101\r\n", "", 413, 413, false, "", ""},
      {"far over the limit", "Content-Length: 99999999999999999999999\r\n", "", 413, 413, false, "",
       ""},
      {"bad length", "Content-Length: 5x\r\n", "", 400, 400, false, "", ""},
      {"negative length", "Content-Length: -1\r\n", "", 400, 400, false, "", ""},
      {"two lengths", "Content-Length: 1\r\nContent-Length: 1\r\n", "", 400, 400, false, "", ""},
      {"length and chunked", "Content-Length: 1\r\nTransfer-Encoding: chunked\r\n", "", 400, 400,
       false, "", ""},
      {"gzip", "Transfer-Encoding: gzip\r\n", "", 501, 501, false, "", ""},
      {"chunked", "Transfer-Encoding: chunked\r\n",
       "5;ext=1\r\nhello\r\n1\r\n!\r\n0\r\nX-T: 1\r\n\r\nNEXT", 0, 0, true, "hello!", "NEXT"},
      {"chunked, upper-case size", "Transfer-Encoding: Chunked\r\n", "A\r\n0123456789\r\n0\r\n\r\n",
       0, 0, true, "0123456789", ""},
      {"chunked, no CRLF after data", "Transfer-Encoding: chunked\r\n", "1\r\nab\r\n", 0, 400,
       false, "a", ""},
      {"chunked, bad size", "Transfer-Encoding: chunked\r\n", "zz\r\n", 0, 400, false, "", ""},
      {"chunked, empty size", "Transfer-Encoding: chunked\r\n", "\r\n", 0, 400, false, "", ""},
      {"chunked, huge size", "Transfer-Encoding: chunked\r\n", "fffffffffffffffffffff\r\n", 0, 413,
       false, "", ""},
      {"chunked, over the limit in pieces", "Transfer-Encoding: chunked\r\n",
       "40\r\n" + std::string(64, 'a') + "\r\n40\r\n", 0, 413, false, std::string(64, 'a'), ""},
      {"chunked, endless size line", "Transfer-Encoding: chunked\r\n", std::string(5000, '0'), 0,
       400, false, "", ""},
      {"chunked, endless trailers", "Transfer-Encoding: chunked\r\n",
       "0\r\n" +
           [] {
             std::string t;
             for (int i = 0; i < 10; ++i) t += "X-T: " + std::string(2000, 'a') + "\r\n";
             return t;
           }(),
       0, 431, false, "", ""},
  };
  for (const Case& c : cases) {
    RequestHead head;
    // The last CRLF is cut off because a head has none at its end. For the row without headers,
    // size() - 2 wraps to a huge count and substr takes what is there, which is nothing.
    ASSERT_EQ(
        ParseRequestHead("POST / HTTP/1.1\r\n" + c.headers.substr(0, c.headers.size() - 2), head),
        0)
        << c.what;
    // That row's head text ends in a bare CRLF, so the list is emptied to be sure Begin sees no
    // headers.
    if (c.headers.empty()) head.headers.clear();
    for (bool byByte : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (byByte ? " (by byte)" : ""));
      BodyDecoder d;
      EXPECT_EQ(d.Begin(head, 100), c.beginStatus);
      // A decoder whose Begin refused the head is not fed.
      if (c.beginStatus) continue;
      size_t used = 0;
      if (byByte) {
        // Feed returns how many bytes it took, and used moves on by that much. A Feed that took 0
        // without finishing or failing would keep this loop running forever.
        while (used < c.received.size() && !d.done() && !d.status()) {
          used += d.Feed(std::string_view(c.received).substr(used, 1));
        }
      } else {
        used = d.Feed(c.received);
      }
      EXPECT_EQ(d.status(), c.status);
      EXPECT_EQ(d.done(), c.done);
      // After an error neither the leftover nor the body is compared, so those columns matter only
      // in rows with status 0.
      if (c.status) continue;
      // Bytes past the body belong to the next request and must stay untaken: "helloGET" with
      // length 5 leaves "GET".
      EXPECT_EQ(c.received.substr(used), c.leftover);
      EXPECT_EQ(d.TakeBody(), c.body);
    }
  }
}

TEST(HttpParseTest, StreamedBodiesMustSayTheirLength) {
  struct Case {
    std::string headers;
    int status;
    // Chunked bodies, which BodyDecoder accepts, get 411 here because they do not give their size
    // in advance. A number too long for 64 bits is still a number, so it is 413 and not 400.
    uint64_t length;
  } cases[] = {
      {"Content-Length: 12", 0, 12},
      {"Content-Length: 1001", 413, 0},
      {"Content-Length: 99999999999999999999999", 413, 0},
      {"Content-Length: ", 400, 0},
      {"Content-Length: 1\r\nContent-Length: 1", 400, 0},
      {"Transfer-Encoding: chunked", 411, 0},
      {"X-A: b", 411, 0},
  };
  for (const Case& c : cases) {
    RequestHead head;
    ASSERT_EQ(ParseRequestHead("POST / HTTP/1.1\r\n" + c.headers, head), 0) << c.headers;
    uint64_t length = 0;
    EXPECT_EQ(CheckStreamedLength(head, 1000, length), c.status) << c.headers;
    if (c.status == 0) {
      EXPECT_EQ(length, c.length);
    }
  }
}

}  // namespace
}  // namespace orvane
