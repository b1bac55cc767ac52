/*
 * Tests the checks a local server makes on a request: its Host, its Origin and the secret token. A
 * RequestGuard is built from a token and a port, and the port enters into both the accepted
 * addresses and the cookie's name. The checks are separate calls, each tested alone.
 */
#include "bridge/request_guard.h"

#include <gtest/gtest.h>

#include <set>

namespace orvane {
namespace {

TEST(RequestGuard, TokensAre256RandomBitsInHex) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    auto token = MakeToken();
    ASSERT_TRUE(token.ok());
    // Each hex digit carries 4 bits, so 64 digits make 256. The set drops duplicates, so its size
    // shows that no token came twice.
    ASSERT_EQ(token->size(), 64u);
    EXPECT_EQ(token->find_first_not_of("0123456789abcdef"), std::string::npos);
    seen.insert(*token);
  }
  EXPECT_EQ(seen.size(), 64u);
}

TEST(RequestGuard, HostAndOrigin) {
  RequestGuard g("t", 4321);
  struct Case {
    // Name and port must match in full, so a missing port, a longer one or the IPv6 loopback is
    // refused.
    const char* host;
    bool ok;
  } hosts[] = {
      {"127.0.0.1:4321", true},   {"localhost:4321", true},       {"LOCALHOST:4321", true},
      {"127.0.0.1", false},       {"127.0.0.1:4322", false},      {"evil.example:4321", false},
      {"127.0.0.1:43210", false}, {"localhost.evil:4321", false}, {"", false},
      {"[::1]:4321", false},
  };
  for (const auto& c : hosts) EXPECT_EQ(g.HostAllowed(c.host), c.ok) << c.host;

  struct OriginCase {
    // nullopt stands for a request without an Origin header, which passes. The text "null" is what
    // browsers send for an opaque origin, and it is refused.
    std::optional<std::string_view> origin;
    bool ok;
  } origins[] = {
      {std::nullopt, true},
      {"http://127.0.0.1:4321", true},
      {"http://localhost:4321", true},
      {"null", false},
      {"https://127.0.0.1:4321", false},
      {"http://127.0.0.1:4322", false},
      {"http://evil.example", false},
      {"http://127.0.0.1:4321.evil.example", false},
  };
  for (const auto& c : origins) {
    EXPECT_EQ(g.OriginAllowed(c.origin), c.ok) << c.origin.value_or("(none)");
  }
}

TEST(RequestGuard, TokenByCookieBearerOrQuery) {
  // One matching source is enough. Browsers share cookies between ports of a host, so the port in
  // the name keeps copies of the program apart.
  RequestGuard g("s3cret", 80);
  using O = std::optional<std::string_view>;
  EXPECT_TRUE(g.TokenAllowed(O("a=1; orvane_token_80=s3cret; b=2"), {}, {}));
  EXPECT_TRUE(g.TokenAllowed(O("orvane_token_80=\"s3cret\""), {}, {}));
  EXPECT_TRUE(g.TokenAllowed({}, O("Bearer s3cret"), {}));
  EXPECT_TRUE(g.TokenAllowed({}, O("bearer   s3cret "), {}));
  EXPECT_TRUE(g.TokenAllowed({}, {}, O("s3cret")));

  EXPECT_FALSE(g.TokenAllowed({}, {}, {}));
  EXPECT_FALSE(g.TokenAllowed(O("orvane_token_81=s3cret"), {}, {}));  // another copy's cookie
  EXPECT_FALSE(g.TokenAllowed(O("orvane_token_80=s3cre"), {}, {}));
  EXPECT_FALSE(g.TokenAllowed(O("orvane_token_80=s3cret2"), {}, {}));
  EXPECT_FALSE(g.TokenAllowed({}, O("Basic s3cret"), {}));
  EXPECT_FALSE(g.TokenAllowed({}, O("s3cret"), {}));
  // An empty token is refused even when its header or parameter is present.
  EXPECT_FALSE(g.TokenAllowed({}, O("Bearer "), {}));
  EXPECT_FALSE(g.TokenAllowed({}, {}, O("")));
}

TEST(RequestGuard, CookieHeaderIsHttpOnlyAndStrict) {
  RequestGuard g("abc", 5000);
  // The name must be the one TokenAllowed looks for. HttpOnly hides the cookie from page scripts,
  // and SameSite=Strict keeps it off requests coming from other sites.
  EXPECT_EQ(g.SetCookieHeader(), "orvane_token_5000=abc; Path=/; HttpOnly; SameSite=Strict");
}

TEST(RequestGuard, SameSecret) {
  EXPECT_TRUE(SameSecret("abc", "abc"));
  EXPECT_FALSE(SameSecret("abc", "abd"));
  // A matching beginning is not enough; the lengths must agree too.
  EXPECT_FALSE(SameSecret("abc", "ab"));
  EXPECT_TRUE(SameSecret("", ""));
}

}  // namespace
}  // namespace orvane
