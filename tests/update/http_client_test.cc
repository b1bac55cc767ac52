/*
 * Drives the curl client against a local HTTPS server whose authority is made for the test.
 * Passing the server's CA file makes the client trust it; leaving it out makes the request fail.
 * Routes supply bodies, statuses and redirects, and the server's request log shows what got
 * through.
 */
#include "update/http_client.h"

#include <gtest/gtest.h>

#include "https_test_server.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::HttpsTestServer;

const HttpLimits kLimits{.connect = 5s, .total = 10s};

TEST(UpdateHttpClientTest, FollowsRedirectsOverHttps) {
  HttpsTestServer server;
  server.route("/final", 200, "the body");
  server.route("/moved", [&](const httplib::Request&, httplib::Response& res) {
    // origin() ends in a slash, so the route's name is appended without one.
    res.set_redirect(server.origin() + "final");
  });
  auto client = MakeCurlHttpClient(server.caFile());
  auto r = client->Get(server.origin() + "moved", kLimits);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "the body");
}

TEST(UpdateHttpClientTest, AnswersErrorStatusesWithTheirBody) {
  HttpsTestServer server;
  server.route("/gone", 410, "gone for good");
  auto r = MakeCurlHttpClient(server.caFile())->Get(server.origin() + "gone", kLimits);
  // ok() means that an answer arrived; the 410 is in status, not in error().
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->status, 410);
  EXPECT_EQ(r->body, "gone for good");
}

TEST(UpdateHttpClientTest, RefusesPlainHttpEvenThroughARedirect) {
  HttpsTestServer server;
  std::string plain = "http://127.0.0.1:" + std::to_string(server.port()) + "/final";
  server.route("/final", 200, "must not arrive");
  server.route("/downgrade",
               [&](const httplib::Request&, httplib::Response& res) { res.set_redirect(plain); });
  auto client = MakeCurlHttpClient(server.caFile());

  auto redirected = client->Get(server.origin() + "downgrade", kLimits);
  ASSERT_FALSE(redirected.ok());
  // The error must contain the address first asked for, not just the redirect's target.
  EXPECT_NE(redirected.error().find(server.origin() + "downgrade"), std::string::npos);

  auto direct = client->Get(plain, kLimits);
  ASSERT_FALSE(direct.ok());
  EXPECT_EQ(server.requests(), std::vector<std::string>{"/downgrade"});
}

TEST(UpdateHttpClientTest, RefusesAServerItCannotVerify) {
  HttpsTestServer server;
  server.route("/version.json", 200, "{}");
  // The system store does not know the test's authority.
  auto r = MakeCurlHttpClient()->Get(server.origin() + "version.json", kLimits);
  ASSERT_FALSE(r.ok());
  // The handshake fails before any path is sent, so the log stays empty.
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace orvane
