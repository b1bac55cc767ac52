/*
 * Drives a running BridgeServer over loopback sockets and checks what comes back on the wire:
 * status lines, headers, JSON answers and event streams. The base fixture starts a fresh server
 * for each test with three small methods and a few embedded files; derived fixtures change its
 * limits through options(). Ordinary traffic goes through httplib, BridgeClient and EventReader,
 * while RawConn writes bytes by hand for partial, repeated or stalled requests. The counter
 * `calls` goes up when Count or Echo runs, so a refused request shows both in its status and in a
 * count that did not move.
 */
#include "bridge/bridge_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>

#include "bridge/bridge_client.h"
#include "system/standin_tools.h"

namespace orvane {
namespace {

using testing::AwaitCondition;
using testing::BridgeClient;
using testing::EventReader;

/// A raw client connection, for what no well-behaved client library sends.
class RawConn {
 public:
  // A failed connect closes the descriptor and puts fd_ back to -1, so ok() tells the result and
  // the destructor does not close the same number again.
  explicit RawConn(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~RawConn() {
    if (fd_ >= 0) close(fd_);
  }
  // A copy would share the descriptor, and the second destructor would close a number that may by
  // then belong to another socket.
  RawConn(const RawConn&) = delete;
  RawConn& operator=(const RawConn&) = delete;

  bool ok() const { return fd_ >= 0; }
  // Loops because send may take only part of the data. False means that the connection failed
  // midway, with some bytes perhaps already sent; empty data succeeds without touching the socket.
  bool Send(std::string_view data) {
    while (!data.empty()) {
      // Without MSG_NOSIGNAL, writing to a connection the server has dropped would raise SIGPIPE
      // and end the whole test process.
      ssize_t n = send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
  /// Reads until the server closes, `until` appears, or `limit` passes without a byte.
  std::string Read(std::chrono::milliseconds limit, std::string_view until = {}) {
    std::string got;
    char buf[4096];
    // An empty `until` matches nothing here, so the loop then runs to the close or to a silence.
    // Bytes that arrive in the same recv after `until` are returned too, not kept for the next
    // Read.
    while (until.empty() || got.find(until) == std::string::npos) {
      pollfd p{fd_, POLLIN, 0};
      // The limit starts again at each round: it bounds the gap between bytes, not the whole read.
      // Running out of time leaves closed_ as it was.
      if (poll(&p, 1, static_cast<int>(limit.count())) <= 0) break;
      ssize_t n = recv(fd_, buf, sizeof buf, 0);
      // Zero is an orderly end and a negative value an error such as a reset; both count as
      // closed.
      if (n <= 0) {
        closed_ = true;
        break;
      }
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  /// Whether the server has closed the connection (read to its end).
  bool Closed(std::chrono::milliseconds limit) {
    // Whatever arrives meanwhile is thrown away, so an answer that matters must be read before
    // this is called. A limit of 0 takes in what is already there and does not wait.
    Read(limit);
    return closed_;
  }

 private:
  int fd_ = -1;
  // Set by Read and never cleared: once closed, a connection stays so.
  bool closed_ = false;
};

// Names have no leading slash, though requests for them do. The page has a module script of its
// own in its head, so a test can check that the bridge script is put in front of it.
const EmbeddedFile kFiles[] = {
    {"assets/app-1a2b.js", "text/javascript; charset=utf-8", "console.log(1)"},
    {"assets/app-1a2b.css", "text/css; charset=utf-8", "body{}"},
    {"index.html", "text/html; charset=utf-8",
     "<!doctype html><html><head><script type=module src=/assets/app-1a2b.js></script>"
     "</head><body><div id=root></div></body></html>"},
};

// SetUp calls options() after the object is fully built, so a derived fixture's override is the
// one that counts and may use that fixture's members.
class BridgeServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto methods = std::make_shared<MethodRegistry>();
    // A handler returns JSON text, not a value: the string "null" becomes {"result":null} in the
    // answer.
    methods->Add("t.T.Count", {}, [this](const std::vector<nlohmann::json>&) -> Answer {
      ++calls;
      return std::string("null");
    });
    // The declared parameter list is what lets the handler use args[0] as a string unchecked;
    // CallAnswers expects a wrong count or type to be answered with an error instead.
    methods->Add("t.T.Echo", {ParamType::kString},
                 [this](const std::vector<nlohmann::json>& args) -> Answer {
                   ++calls;
                   std::string out;
                   AppendJsonString(out, args[0].get<std::string>());
                   return out;
                 });
    methods->Add("t.T.Fail", {}, [](const std::vector<nlohmann::json>&) -> Answer {
      return Error{"file does not exist"};
    });
    auto created = BridgeServer::Create(methods, kFiles, options());
    // A failed assertion leaves SetUp here with `server` still null, which is why TearDown looks
    // before it calls Stop.
    ASSERT_TRUE(created.ok()) << created.error();
    server = *created;
    server->Start();
  }
  void TearDown() override {
    if (server) server->Stop();
  }
  virtual BridgeServer::Options options() {
    BridgeServer::Options o;
    // Short, because the server notices a departed listener when it next writes to it; with 50 ms
    // between keep-alives, tests that wait for the listener count to fall end quickly.
    o.keepAlive = std::chrono::milliseconds(50);
    return o;
  }
  std::string host() const { return "127.0.0.1:" + std::to_string(server->port()); }
  BridgeClient client() const { return BridgeClient(server->port(), server->token()); }

  // Atomic because handlers may run on the server's threads while the test's own thread reads the
  // count.
  std::atomic<int> calls{0};
  std::shared_ptr<BridgeServer> server;
};

// Follows a browser's path: the token in the address admits the first request, the answer sets a
// cookie, and from then on the cookie alone is enough for files and calls.
TEST_F(BridgeServerTest, PageLoadSetsTheCookieThatLetsThePageIn) {
  httplib::Client c("127.0.0.1", server->port());
  EXPECT_EQ(server->PageAddress(), "http://" + host() + "/?token=" + server->token());

  auto page = c.Get(("/?token=" + server->token()).c_str());
  ASSERT_TRUE(page);
  ASSERT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  std::string cookie = page->get_header_value("Set-Cookie");
  EXPECT_EQ(cookie, "orvane_token_" + std::to_string(server->port()) + "=" + server->token() +
                        "; Path=/; HttpOnly; SameSite=Strict");
  // The bridge comes first, before the page's own module script.
  size_t bridge = page->body.find("<script>(() =>");
  size_t own = page->body.find("<script type=module");
  ASSERT_NE(bridge, std::string::npos);
  EXPECT_LT(bridge, own);
  EXPECT_NE(page->body.find("\"t.T.Echo\""), std::string::npos);
  // The token is not written into the page.
  EXPECT_EQ(page->body.find(server->token()), std::string::npos);

  // A browser sends back only the name=value pair, so everything from the first semicolon on
  // (Path, HttpOnly, SameSite) is cut off.
  httplib::Headers withCookie = {{"Cookie", cookie.substr(0, cookie.find(';'))}};
  auto script = c.Get("/assets/app-1a2b.js", withCookie);
  ASSERT_TRUE(script);
  EXPECT_EQ(script->status, 200);
  EXPECT_EQ(script->body, "console.log(1)");
  EXPECT_EQ(script->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
  auto style = c.Get("/assets/app-1a2b.css", withCookie);
  ASSERT_TRUE(style);
  EXPECT_EQ(style->get_header_value("Content-Type"), "text/css; charset=utf-8");
  // Asking by file name must give the page with the bridge script in it, not the bare embedded
  // file.
  auto index = c.Get("/index.html", withCookie);
  ASSERT_TRUE(index);
  EXPECT_EQ(index->body, page->body);
  // With the cookie an unknown path is a plain 404; without it the same kind of request gets 403,
  // as the next test checks.
  auto missing = c.Get("/assets/nope.js", withCookie);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);

  auto call = c.Post("/call", withCookie, R"({"name":"t.T.Count","args":[]})", "application/json");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->body, R"({"result":null})");
  EXPECT_EQ(calls, 1);
}

TEST_F(BridgeServerTest, RefusesRequestsNotFromThePage) {
  const std::string token = server->token();
  const std::string origin = "http://" + host();
  const std::string body = R"({"name":"t.T.Count","args":[]})";
  // The first five rows lack a valid token in a place that counts for a call. From "wrong Host"
  // on, the right token is there, so only the Host or Origin check can be what refuses them.
  struct Case {
    const char* what;
    httplib::Headers headers;
    // One row replaces this to put the right token in the query, which admits a page load but not
    // a call.
    std::string path = "/call";
  } cases[] = {
      {"no token", {}},
      {"wrong token", {{"Authorization", "Bearer " + std::string(64, '0')}}},
      {"token with a letter missing", {{"Authorization", "Bearer " + token.substr(1)}}},
      {"another copy's cookie", {{"Cookie", "orvane_token_1=" + token}}},
      {"token only in the query of a call", {}, "/call?token=" + token},
      {"wrong Host",
       {{"Authorization", "Bearer " + token},
        {"Host", "evil.example:" + std::to_string(server->port())}}},
      {"Host without port", {{"Authorization", "Bearer " + token}, {"Host", "127.0.0.1"}}},
      {"foreign Origin", {{"Authorization", "Bearer " + token}, {"Origin", "http://evil.example"}}},
      {"null Origin", {{"Authorization", "Bearer " + token}, {"Origin", "null"}}},
      {"Origin of another port",
       {{"Authorization", "Bearer " + token}, {"Origin", "http://127.0.0.1:1"}}},
      {"empty Origin", {{"Authorization", "Bearer " + token}, {"Origin", ""}}},
  };
  httplib::Client c("127.0.0.1", server->port());
  for (const auto& k : cases) {
    auto res = c.Post(k.path.c_str(), k.headers, body, "application/json");
    ASSERT_TRUE(res) << k.what;
    EXPECT_EQ(res->status, 403) << k.what;
  }
  // Refusal comes before dispatch: a 403 sent after the method had run would show here.
  EXPECT_EQ(calls, 0);

  // The same checks guard the page, its files and the event stream.
  for (const char* path : {"/", "/index.html", "/assets/app-1a2b.js", "/events", "/nope"}) {
    auto res = c.Get(path);
    ASSERT_TRUE(res) << path;
    // Even "/nope" gives 403 and not 404, so the check comes before the path is looked up and the
    // answer does not tell which paths exist.
    EXPECT_EQ(res->status, 403) << path;
  }
  auto wrongQuery = c.Get("/?token=abc");
  ASSERT_TRUE(wrongQuery);
  EXPECT_EQ(wrongQuery->status, 403);
  EXPECT_FALSE(wrongQuery->has_header("Set-Cookie"));
  // A wrong query token beside a right header lets the request in, but sets no cookie.
  auto mixed = c.Get("/?token=abc", {{"Authorization", "Bearer " + token}});
  ASSERT_TRUE(mixed);
  EXPECT_EQ(mixed->status, 200);
  EXPECT_FALSE(mixed->has_header("Set-Cookie"));
  auto rebound = c.Get(("/?token=" + token).c_str(), {{"Host", "evil.example"}});
  ASSERT_TRUE(rebound);
  EXPECT_EQ(rebound->status, 403);

  // And the right form of each gets in.
  auto ok = c.Post("/call", {{"Authorization", "Bearer " + token}, {"Origin", origin}}, body,
                   "application/json");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
  auto viaLocalhost = c.Post("/call",
                             {{"Authorization", "Bearer " + token},
                              {"Host", "localhost:" + std::to_string(server->port())},
                              {"Origin", "http://localhost:" + std::to_string(server->port())}},
                             body, "application/json");
  ASSERT_TRUE(viaLocalhost);
  EXPECT_EQ(viaLocalhost->status, 200);
  // Two posts were accepted, `ok` and `viaLocalhost`; the page load in `mixed` runs no method.
  EXPECT_EQ(calls, 2);
}

// A call that fails is still answered with status 200 and an "error" member; HTTP error codes are
// left for requests refused before they become calls.
TEST_F(BridgeServerTest, CallAnswers) {
  auto c = client();
  struct Case {
    const char* body;
    const char* answer;
  } cases[] = {
      {R"({"name":"t.T.Echo","args":["hi"]})", R"({"result":"hi"})"},
      {R"({"name":"t.T.Echo","args":["a\udcfeb"]})", R"({"result":"a\udcfeb"})"},
      {R"({"name":"t.T.Fail","args":[]})", R"({"error":"file does not exist"})"},
      {R"({"name":"t.T.Count"})", R"({"result":null})"},
      {R"({"name":"t.T.Echo","args":[]})", R"({"error":"t.T.Echo takes 1 argument, got 0"})"},
      {R"({"name":"t.T.Echo","args":[3]})", R"({"error":"t.T.Echo: argument 1 must be a string"})"},
      {R"({"name":"t.T.Nope","args":[]})", R"({"error":"unknown method \"t.T.Nope\""})"},
      {R"({"args":[]})", R"({"error":"invalid call: no method name"})"},
      {R"({"name":7})", R"({"error":"invalid call: no method name"})"},
  };
  for (const auto& k : cases) {
    httplib::Client h("127.0.0.1", server->port());
    auto res = h.Post("/call", c.Auth(), k.body, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, k.answer) << k.body;
  }
  // JSON that stops in the middle. Only the start of the message is compared, since what follows
  // the prefix is not fixed by this test.
  auto broken = c.Post("{\"name\":", c.Auth());
  EXPECT_EQ(broken.status, 200);
  EXPECT_TRUE(broken.isError());
  EXPECT_EQ(broken.error().rfind("invalid call: ", 0), 0u);
}

TEST_F(BridgeServerTest, EventsReachEveryListenerInOrder) {
  EventReader a(server->port(), server->token());
  EventReader b(server->port(), server->token());
  // Both streams must be up before the first Emit, so that each reader can expect to start at n =
  // 0.
  ASSERT_TRUE(a.AwaitConnected());
  ASSERT_TRUE(b.AwaitConnected());
  std::thread emitter([&] {
    for (int i = 0; i < 200; ++i)
      server->Emit("scan:progress", "[{\"n\":" + std::to_string(i) + "}]");
    // In the raw string \n is a JSON escape, two characters, so the data stays on one line in the
    // stream; the reader sees a real line break only after parsing.
    server->Emit("update:status", R"(["error","multi\nline"])");
  });
  // All 201 events are sent before any is read here, so they also have to fit within the default
  // queue limits.
  emitter.join();
  for (EventReader* r : {&a, &b}) {
    for (int i = 0; i < 200; ++i) {
      auto e = r->Next();
      ASSERT_TRUE(e);
      EXPECT_EQ(e->name, "scan:progress");
      EXPECT_EQ(e->args[0]["n"], i);
    }
    auto last = r->Next();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->name, "update:status");
    EXPECT_EQ(last->args[1], "multi\nline");
  }
}

TEST_F(BridgeServerTest, ClipboardTextGoesToThePageWithoutAWindow) {
  EventReader r(server->port(), server->token());
  ASSERT_TRUE(r.AwaitConnected());
  // The byte \xff is not valid UTF-8, yet a file name may contain it. It has to pass through the
  // event's JSON and come out as the same byte, along with the escaped quotes.
  server->SetClipboardText("/home/ana/a \"b\"\xff");
  auto e = r.Next();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->name, "runtime:clipboard");
  EXPECT_EQ(e->args, nlohmann::json::array({std::string("/home/ana/a \"b\"\xff")}));
}

TEST_F(BridgeServerTest, AListenerThatLeavesIsDropped) {
  EventReader stays(server->port(), server->token());
  ASSERT_TRUE(stays.AwaitConnected());
  {
    EventReader leaves(server->port(), server->token());
    ASSERT_TRUE(leaves.AwaitConnected());
    // Checked while both are alive; otherwise the wait for 1 below could succeed without anything
    // having been dropped.
    EXPECT_EQ(server->events().ListenerCount(), 2u);
  }
  // The server notices at its next write (a keep-alive comment at the latest).
  EXPECT_TRUE(AwaitCondition([&] { return server->events().ListenerCount() == 1; }));
  // Dropping one listener must leave the other's stream working.
  server->Emit("x", "[1]");
  auto e = stays.Next();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->name, "x");
}

class StalledListenerTest : public BridgeServerTest {
 protected:
  BridgeServer::Options options() override {
    auto o = BridgeServerTest::options();
    // 4 MiB is less than 16 of the test's 256 KiB events once their framing is added, while the 64
    // events make 16 MiB: the stalled listener has to go over, and a reader that takes each event
    // in turn stays far below.
    o.eventLimits.maxQueuedBytes = 4u << 20;
    return o;
  }
};

TEST_F(StalledListenerTest, AListenerThatStopsReadingNeverHoldsUpTheEmitter) {
  EventReader reader(server->port(), server->token());
  ASSERT_TRUE(reader.AwaitConnected());

  // A client that asks for the stream and then never reads a byte.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(server->port()));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int small = 4096;
  // Set before connect, since the receive window is agreed on there. A small buffer makes the
  // server's writes to this client stall after little data.
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  std::string request = "GET /events HTTP/1.1\r\nHost: " + host() + "\r\nAuthorization: Bearer " +
                        server->token() + "\r\n\r\n";
  ASSERT_EQ(write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
  // The stalled stream must be listed before the first event, or it would miss some of the load
  // meant to overflow it.
  ASSERT_TRUE(AwaitCondition([&] { return server->events().ListenerCount() == 2; }));

  // Far more than the socket buffers and the stalled listener's queue bound hold, at the pace
  // of the reader that keeps up: the emitter gets through all of it (a blocked emitter would
  // hang here), the reader gets every event, and the stalled listener is dropped.
  const std::string payload = "[\"" + std::string(256 * 1024, 'x') + "\"]";
  for (int i = 0; i < 64; ++i) {
    server->Emit("big", payload);
    // Taking each event before the next is emitted keeps this reader's backlog to about one event,
    // so the byte bound can only strike the stalled listener.
    auto e = reader.Next();
    ASSERT_TRUE(e) << "event " << i;
    EXPECT_EQ(e->name, "big");
  }
  EXPECT_TRUE(AwaitCondition([&] { return server->events().ListenerCount() == 1; }));
  close(fd);
}

TEST_F(BridgeServerTest, ListensOnlyOn127001) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(server->port()));
  inet_pton(AF_INET, "127.0.0.2", &addr.sin_addr);  // loopback too, but not the bound address
  EXPECT_NE(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(fd);

  // The port is taken, so Create itself must fail and name the address, rather than share the port
  // or report the trouble only at Start.
  auto second =
      BridgeServer::Create(std::make_shared<MethodRegistry>(), kFiles, {.port = server->port()});
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().rfind("cannot listen on 127.0.0.1:" + std::to_string(server->port()), 0),
            0u)
      << second.error();
}

// Builds a request head that carries the token. `extra` must be made of whole lines, each ending
// in \r\n, because the last \r\n added here is the blank line that closes the head; with nothing
// extra, the head ends right after the Authorization line.
std::string headFor(const std::string& method, const std::string& path, const std::string& host,
                    const std::string& token, const std::string& extra = "") {
  return method + " " + path + " HTTP/1.1\r\nHost: " + host + "\r\nAuthorization: Bearer " + token +
         "\r\n" + extra + "\r\n";
}

TEST_F(BridgeServerTest, TheOriginAndHostChecksHoldForEveryMethod) {
  const std::string token = server->token();
  const std::string ours = "http://" + host();
  // Each row adds lines to a head that is otherwise valid, token and Host included. Two rows put
  // the right value first and a foreign one second, so a check that looks only at the first header
  // of a name would let them in.
  struct Case {
    const char* what;
    std::string method, path, extra;
  } refused[] = {
      {"stream from another site", "GET", "/events", "Origin: http://evil.example\r\n"},
      {"stream from another local port", "GET", "/events", "Origin: http://127.0.0.1:1\r\n"},
      {"page from another site", "GET", "/", "Origin: http://evil.example\r\n"},
      {"file with an empty Origin", "GET", "/assets/app-1a2b.js", "Origin: \r\n"},
      {"call with an empty Origin", "POST", "/call", "Origin: \r\nContent-Length: 0\r\n"},
      {"two Origins, ours first", "POST", "/call",
       "Origin: " + ours + "\r\nOrigin: http://evil.example\r\nContent-Length: 0\r\n"},
      {"two Hosts, ours first", "GET", "/",
       "Host: evil.example:" + std::to_string(server->port()) + "\r\n"},
      {"two Hosts on a call", "POST", "/call",
       "Host: evil.example:" + std::to_string(server->port()) + "\r\nContent-Length: 0\r\n"},
  };
  for (const auto& k : refused) {
    RawConn c(server->port());
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c.Send(headFor(k.method, k.path, host(), token, k.extra)));
    // Stops once the status line is in, which is all that is compared; rfind with position 0 tests
    // for a prefix.
    std::string answer = c.Read(std::chrono::seconds(10), "\r\n");
    EXPECT_EQ(answer.rfind("HTTP/1.1 403", 0), 0u) << k.what << ": " << answer.substr(0, 40);
  }
  // A refused stream must not have been listed, even for a moment that outlasts its 403.
  EXPECT_EQ(server->events().ListenerCount(), 0u);
  EXPECT_EQ(calls, 0);

  // The same kind of head with the server's own Origin gets in, so the refusals above are due to
  // the added lines and not to the way the head is built.
  RawConn c(server->port());
  ASSERT_TRUE(c.Send(headFor("GET", "/", host(), token, "Origin: " + ours + "\r\n")));
  EXPECT_EQ(c.Read(std::chrono::seconds(10), "\r\n").rfind("HTTP/1.1 200", 0), 0u);
}

TEST_F(BridgeServerTest, BodiesAreCutOffAtTheLimitChunkedOrNot) {
  const std::string head =
      headFor("POST", "/call", host(), server->token(), "Transfer-Encoding: chunked\r\n");
  {
    RawConn c(server->port());
    ASSERT_TRUE(c.ok());
    // 16 chunks of 1 MiB: twice the limit. The server refuses once the limit is passed and
    // stops reading, so the sender may find the connection gone.
    std::thread sender([&] {
      // Runs on its own thread so that the answer can be read while the body is still going out. A
      // failed send is no error here: it means that the server has hung up.
      if (!c.Send(head)) return;
      // Chunk sizes are hexadecimal: 100000 is 1,048,576 bytes, the same as 1u << 20.
      const std::string chunk = "100000\r\n" + std::string(1u << 20, ' ') + "\r\n";
      for (int i = 0; i < 16; ++i) {
        if (!c.Send(chunk)) return;
      }
      c.Send("0\r\n\r\n");
    });
    std::string answer = c.Read(std::chrono::seconds(30), "\r\n");
    // The sender uses `c`, so it must be finished before this block ends and closes the
    // connection.
    sender.join();
    EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer.substr(0, 40);
  }
  {
    RawConn c(server->port());
    // 9 MiB is announced and not one byte of it sent: the refusal has to come from the
    // Content-Length alone.
    ASSERT_TRUE(c.Send(headFor("POST", "/call", host(), server->token(),
                               "Content-Length: " + std::to_string(9u << 20) + "\r\n")));
    std::string answer = c.Read(std::chrono::seconds(30), "\r\n");
    EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer.substr(0, 40);
  }
  // A chunked body under the limit is a call like any other.
  {
    RawConn c(server->port());
    std::string body = R"({"name":"t.T.Count","args":[]})";
    char size[16];
    // The body is 30 bytes long, so the first chunk has 25, written as 19 in hex, and the second
    // has the last 5. The cut falls inside the "args" key, so the call parses only if the chunks
    // are joined correctly.
    std::snprintf(size, sizeof size, "%zx", body.size() - 5);
    ASSERT_TRUE(c.Send(head + size + "\r\n" + body.substr(0, body.size() - 5) + "\r\n5\r\n" +
                       body.substr(body.size() - 5) + "\r\n0\r\n\r\n"));
    std::string answer = c.Read(std::chrono::seconds(30), R"({"result":null})");
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 40);
  }
  // Only the last of the three bodies reached the method.
  EXPECT_EQ(calls, 1);
}

TEST_F(BridgeServerTest, AConnectionWithoutACompleteHeadIsDropped) {
  RawConn idle(server->port());
  RawConn trickle(server->port());
  ASSERT_TRUE(idle.ok() && trickle.ok());
  // Even with the token, a head sent a byte every 100 ms (about 15 s for all of it) is cut
  // off long before its end.
  const std::string head =
      headFor("POST", "/call", host(), server->token(), "Content-Length: 0\r\n");
  bool dropped = false;
  for (char ch : head) {
    // The 100 ms that Closed waits also set the pace between bytes. Either a failed send or a
    // close seen while reading counts as dropped; a head sent to its end leaves `dropped` false
    // and fails the test.
    if (!trickle.Send(std::string_view(&ch, 1)) || trickle.Closed(std::chrono::milliseconds(100))) {
      dropped = true;
      break;
    }
  }
  EXPECT_TRUE(dropped);
  // The silent connection has been open during the whole loop above; the 30 s are only how long
  // the test is willing to wait for the close.
  EXPECT_TRUE(idle.Closed(std::chrono::seconds(30)));
  EXPECT_EQ(calls, 0);
}

/// Holds `count` connections open to the server for as long as it lives, half of them silent
/// and half sending a request head a byte a second (without a token); whichever the server
/// drops is opened again at once.
class HostileCrowd {
 public:
  // One thread looks after all the connections in rounds of about a second. Odd slots trickle and
  // even ones stay silent.
  HostileCrowd(int port, std::string host, size_t count) {
    thread_ = std::thread([this, port, host = std::move(host), count] {
      // The padding makes the head over 4,000 bytes long, which at a byte a second takes more than
      // an hour, so no connection gets to finish its request during a test.
      const std::string head = "GET /events HTTP/1.1\r\nHost: " + host +
                               "\r\nX-Pad: " + std::string(4000, 'a') + "\r\n\r\n";
      std::vector<std::unique_ptr<RawConn>> conns(count);
      // The position in the head for each slot, reset to 0 when the slot is reopened, so that
      // every new connection starts with the first byte.
      std::vector<size_t> sent(count);
      while (!stop_) {
        size_t open = 0;
        for (size_t i = 0; i < count; ++i) {
          bool trickles = i % 2 == 1;
          auto& c = conns[i];
          // Closed with a limit of 0 does not wait, so a round over hundreds of connections stays
          // quick. The byte is sent only if the connection is still open.
          if (c && (c->Closed(std::chrono::milliseconds(0)) ||
                    (trickles && !c->Send(std::string_view(&head[sent[i] % head.size()], 1))))) {
            c.reset();
            ++reopened_;
          }
          if (!c) {
            c = std::make_unique<RawConn>(port);
            sent[i] = 0;
            // A connect that fails leaves the slot empty; the next round tries again, and until
            // then the slot does not count as open.
            if (!c->ok()) c.reset();
          } else if (trickles) {
            ++sent[i];
          }
          if (c) ++open;
        }
        // Published once per round, so open() equal to `count` means that one whole pass found or
        // made a connection in every slot.
        open_ = open;
        // The one-second pause is cut into ten parts so that the destructor does not wait for all
        // of it.
        for (int i = 0; i < 10 && !stop_; ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
  }
  ~HostileCrowd() {
    // The flag must be set before the join, since the thread's loop ends on nothing else.
    stop_ = true;
    thread_.join();
  }
  size_t open() const { return open_; }
  size_t reopened() const { return reopened_; }

 private:
  // Started in the constructor's body and not in its initializer list: the atomics below are
  // initialized after this member, and the thread reads them from its first step.
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> open_{0};
  std::atomic<size_t> reopened_{0};
};

TEST_F(BridgeServerTest, CallsAreAnsweredWhileHundredsOfHostileConnectionsAreOpen) {
  rlimit lim{};
  getrlimit(RLIMIT_NOFILE, &lim);
  // Both ends of each connection are in this process, so 500 connections take at least 1,000
  // descriptors, close to the common soft limit of 1,024. The limit is raised only where the hard
  // limit allows it, and stays raised for the tests after this one.
  if (lim.rlim_cur < 4096 && lim.rlim_max >= 4096) {
    lim.rlim_cur = 4096;
    setrlimit(RLIMIT_NOFILE, &lim);
  }
  HostileCrowd crowd(server->port(), host(), 500);
  ASSERT_TRUE(AwaitCondition([&] { return crowd.open() == 500; }));
  // Long enough for the first of them to be dropped and opened again.
  ASSERT_TRUE(AwaitCondition([&] { return crowd.reopened() > 0; }));
  for (int i = 0; i < 10; ++i) {
    // A new client for each call, so that each one needs a connection accepted while the crowd is
    // there.
    httplib::Client c("127.0.0.1", server->port());
    // Generous bounds: a server that holds a thread per connection answers none of these.
    c.set_connection_timeout(std::chrono::seconds(5));
    c.set_read_timeout(std::chrono::seconds(5));
    auto res =
        c.Post("/call", client().Auth(), R"({"name":"t.T.Count","args":[]})", "application/json");
    ASSERT_TRUE(res) << "call " << i;
    EXPECT_EQ(res->status, 200);
  }
  EXPECT_EQ(calls, 10);
}

// Blank lines before a request line are allowed, but they count against the head's limit: a
// connection that sends nothing else, as fast as it can, is refused and dropped, and other
// calls are answered meanwhile.
TEST_F(BridgeServerTest, AFloodOfBlankLinesIsDroppedAndHoldsUpNoOne) {
  RawConn flood(server->port());
  ASSERT_TRUE(flood.ok());
  // Works both ways: the sender sets it when a send fails, which tells the test that the server
  // hung up, and the test sets it to end the sender.
  std::atomic<bool> stopped{false};
  std::thread sender([&] {
    std::string lines;
    // 32,768 line breaks of two bytes make 64 KiB per send.
    for (int i = 0; i < 32768; ++i) lines += "\r\n";
    // Until the server drops the connection (a send then fails) or the test is over.
    while (!stopped && flood.Send(lines)) {
    }
    stopped = true;
  });
  EXPECT_EQ(client().Call("t.T.Count").status, 200);
  // An EXPECT and not an ASSERT: leaving the test here would destroy a thread not yet joined,
  // which terminates the process.
  EXPECT_TRUE(AwaitCondition([&] { return stopped.load(); }));
  // If the wait above timed out, the sender is still going, and without this the join would never
  // return.
  stopped = true;
  sender.join();
  EXPECT_EQ(calls, 1);
}

class SlowBodyTest : public BridgeServerTest {
 protected:
  BridgeServer::Options options() override {
    auto o = BridgeServerTest::options();
    // Far fewer than the 40 unfinished bodies below, so one worker held per body would leave none
    // for the call.
    o.http.workers = 4;
    // Longer than any test waits: a body that holds a worker holds it for the whole test.
    o.http.ioTimeout = std::chrono::milliseconds(120000);
    return o;
  }
};

// Bodies that never end hold no worker: a call is answered while more of them are open than
// there are workers.
TEST_F(SlowBodyTest, BodiesThatNeverEndHoldNoWorker) {
  // Kept until the end of the test, since destroying a RawConn closes it. They are held by pointer
  // because RawConn can be neither copied nor moved.
  std::vector<std::unique_ptr<RawConn>> slow;
  for (int i = 0; i < 40; ++i) {
    slow.push_back(std::make_unique<RawConn>(server->port()));
    ASSERT_TRUE(slow.back()->Send(
        headFor("POST", "/call", host(), server->token(), "Content-Length: 100000\r\n") + "{"));
  }
  httplib::Client c("127.0.0.1", server->port());
  // Well below the 120 s of ioTimeout, so an answer in time cannot be due to a worker freed by
  // that timeout.
  c.set_read_timeout(std::chrono::seconds(30));
  auto res =
      c.Post("/call", client().Auth(), R"({"name":"t.T.Count","args":[]})", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(calls, 1);
}

class BodyDeadlineTest : public BridgeServerTest {
 protected:
  BridgeServer::Options options() override {
    auto o = BridgeServerTest::options();
    // Short enough that the test's trickle, a byte every 20 ms, passes it after about 15 bytes.
    o.http.bodyDeadline = std::chrono::milliseconds(300);
    return o;
  }
};

// The deadline holds for the whole body, however steadily its bytes come.
TEST_F(BodyDeadlineTest, ABodyTrickledPastItsDeadlineIsRefused) {
  RawConn c(server->port());
  ASSERT_TRUE(
      c.Send(headFor("POST", "/call", host(), server->token(), "Content-Length: 100000\r\n")));
  std::string answer;
  // A byte every 20 ms: each read is quick, the whole body would take 2,000 s.
  for (int i = 0; i < 100000 && answer.empty(); ++i) {
    // A failed send ends the loop, but an answer sent before the close may still be waiting; the
    // read after the loop picks it up.
    if (!c.Send("x")) break;
    answer = c.Read(std::chrono::milliseconds(20), "\r\n");
  }
  if (answer.empty()) answer = c.Read(std::chrono::seconds(10), "\r\n");
  EXPECT_EQ(answer.rfind("HTTP/1.1 408", 0), 0u) << answer.substr(0, 40);
  EXPECT_EQ(calls, 0);
}

// A body over the limit is refused before the client is asked to send it.
TEST_F(BridgeServerTest, ABodyOverTheLimitIsRefusedBeforeContinue) {
  RawConn c(server->port());
  ASSERT_TRUE(c.Send(
      headFor("POST", "/call", host(), server->token(),
              "Expect: 100-continue\r\nContent-Length: " + std::to_string(9u << 20) + "\r\n")));
  // Reads the first status line the server sends, so a 100 Continue ahead of the refusal would
  // fail the comparison.
  std::string answer = c.Read(std::chrono::seconds(10), "\r\n");
  EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer.substr(0, 40);

  // Under the limit, the client is asked to go on and the call is answered.
  RawConn ok(server->port());
  const std::string body = R"({"name":"t.T.Count","args":[]})";
  ASSERT_TRUE(ok.Send(
      headFor("POST", "/call", host(), server->token(),
              "Expect: 100-continue\r\nContent-Length: " + std::to_string(body.size()) + "\r\n")));
  // Compared whole, not by prefix: until the body is sent, the interim answer must be all there
  // is. It also shows that this Read took nothing of the final answer, which the next one looks
  // for.
  EXPECT_EQ(ok.Read(std::chrono::seconds(10), "\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
  ASSERT_TRUE(ok.Send(body));
  EXPECT_NE(ok.Read(std::chrono::seconds(10), R"({"result":null})").find("200 OK"),
            std::string::npos);
}

class FewStreamsTest : public BridgeServerTest {
 protected:
  BridgeServer::Options options() override {
    auto o = BridgeServerTest::options();
    // Two, so that the page and one other stream fill the server and a third must be turned away.
    o.eventLimits.maxListeners = 2;
    return o;
  }
};

TEST_F(FewStreamsTest, ANewStreamNeverKnocksThePageOff) {
  EventReader page(server->port(), server->token());
  ASSERT_TRUE(page.AwaitConnected());
  {
    EventReader other(server->port(), server->token());
    ASSERT_TRUE(other.AwaitConnected());
    RawConn third(server->port());
    ASSERT_TRUE(third.Send(headFor("GET", "/events", host(), server->token())));
    std::string answer = third.Read(std::chrono::seconds(10), "\r\n");
    EXPECT_EQ(answer.rfind("HTTP/1.1 503", 0), 0u) << answer.substr(0, 40);
    // The third stream was refused without either of the two being dropped to make room for it.
    EXPECT_EQ(server->events().ListenerCount(), 2u);
  }
  // A stream whose client has left makes room for a new one at once.
  EventReader again(server->port(), server->token());
  EXPECT_TRUE(again.AwaitConnected());
  // `page` has been connected the longest, so it would be the one lost if room were made by
  // dropping the oldest; the event must reach it as well as the newcomer.
  server->Emit("x", "[1]");
  auto e = page.Next();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->name, "x");
  auto e2 = again.Next();
  ASSERT_TRUE(e2);
  EXPECT_EQ(e2->name, "x");
}

// Uploads: a body far over the /call limit goes to a file of its own, which the handler reads
// and which is gone after; the request checks of every other path hold.
class UploadTest : public BridgeServerTest {
 protected:
  void SetUp() override {
    BridgeServerTest::SetUp();
    // Set after the base SetUp because the server does not exist before it. The handler is given
    // the path of the stored file and the decoded name from the query.
    server->SetUploadHandler([this](const std::string& file, const std::string& name) -> Answer {
      ++uploads;
      std::ifstream in(file, std::ios::binary);
      std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // Returns before the fields below are written, so after a bad upload they still hold the
      // last good one.
      if (content.starts_with("bad")) return Error{name + ": not a scan at byte 0"};
      received = content;
      receivedName = name;
      keptIn = std::filesystem::path(file).parent_path().string();
      return std::string("{\"bytes\":") + std::to_string(content.size()) + "}";
    });
  }
  BridgeServer::Options options() override {
    auto o = BridgeServerTest::options();
    o.maxUploadBytes = 32u << 20;
    // `dir` is built before SetUp asks for the options, and is removed only after TearDown has
    // stopped the server that writes into it.
    o.uploadDir = dir.path();
    return o;
  }
  bool uploadDirEmpty() const { return std::filesystem::is_empty(dir.path()); }

  testing::TempDir dir;
  std::atomic<int> uploads{0};
  // Plain strings without a lock: tests read them after the answer to the upload has come back,
  // when the handler is done.
  std::string received, receivedName, keptIn;
};

TEST_F(UploadTest, AnUploadOverTheCallLimitReachesTheHandlerAsAFileThatIsGoneAfter) {
  // 12 MiB: over the 8 MiB of a call, under this server's 32 MiB for an upload.
  std::string body(12u << 20, '\0');
  // The pattern repeats every 251 bytes, a prime, so it does not line up with blocks of a power of
  // two: shifted by 4,096 bytes it is 80 places off, and a lost, repeated or swapped block changes
  // the content.
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 % 251);
  httplib::Client c("127.0.0.1", server->port());
  // Under a sanitizer on a busy machine, 12 MiB take longer than the client's default 5 s.
  c.set_read_timeout(std::chrono::seconds(60));
  c.set_write_timeout(std::chrono::seconds(60));
  // The name is percent-encoded in the query: %C3%A9 is é in UTF-8 and %20 a space, and the
  // handler must see them decoded.
  auto res =
      c.Post("/upload?name=caf%C3%A9%20scan.json",
             {{"Authorization", "Bearer " + server->token()}, {"Origin", "http://" + host()}}, body,
             "application/octet-stream");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  // 12 MiB is 12 × 1,048,576 = 12,582,912 bytes, as counted by the handler from the file.
  EXPECT_EQ(res->body, "{\"result\":{\"bytes\":12582912}}");
  // A plain comparison, since EXPECT_EQ would print both 12 MiB strings on failure.
  EXPECT_TRUE(received == body);
  EXPECT_EQ(receivedName, "café scan.json");
  EXPECT_EQ(keptIn, dir.path());
  // Checked with no waiting: the file must already be gone when the answer arrives.
  EXPECT_TRUE(uploadDirEmpty());

  // The handler's error comes back as a call's would; the connection serves on.
  auto bad = c.Post("/upload?name=x.json", client().Auth(), "bad file", "application/json");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->body, R"({"error":"x.json: not a scan at byte 0"})");
  EXPECT_TRUE(uploadDirEmpty());
  EXPECT_EQ(
      c.Post("/call", client().Auth(), R"({"name":"t.T.Count","args":[]})", "application/json")
          ->body,
      R"({"result":null})");
}

TEST_F(UploadTest, UploadsAreRefusedWithoutTheTokenOrFromAnotherOriginOrPastTheCap) {
  const std::string token = server->token();
  const std::string length = "Content-Length: 4\r\n";
  // "no token" is written out by hand because headFor adds an Authorization line. "past the cap"
  // is one byte over, 33,554,433, and the next length does not fit in 64 bits, so it must be
  // refused and not wrap to a small number. Unlike a call, an upload must announce its length, so
  // a chunked one gets 411.
  struct Case {
    const char* what;
    std::string head;
    std::string status;
  } cases[] = {
      {"no token", "POST /upload?name=a HTTP/1.1\r\nHost: " + host() + "\r\n" + length + "\r\n",
       "403"},
      {"wrong token", headFor("POST", "/upload?name=a", host(), std::string(64, '0'), length),
       "403"},
      {"another site",
       headFor("POST", "/upload", host(), token, "Origin: http://evil.example\r\n" + length),
       "403"},
      {"another Host",
       headFor("POST", "/upload", "evil.example:" + std::to_string(server->port()), token, length),
       "403"},
      {"past the cap",
       headFor("POST", "/upload", host(), token,
               "Content-Length: " + std::to_string((32u << 20) + 1) + "\r\n"),
       "413"},
      {"far past the cap",
       headFor("POST", "/upload", host(), token, "Content-Length: 99999999999999999999999\r\n"),
       "413"},
      {"no length", headFor("POST", "/upload", host(), token, "Transfer-Encoding: chunked\r\n"),
       "411"},
      {"not a POST", headFor("GET", "/upload", host(), token), "405"},
  };
  for (const auto& k : cases) {
    RawConn c(server->port());
    ASSERT_TRUE(c.ok());
    // Four bytes, as `length` announces. Rows with another length or none have to be answered from
    // the head alone.
    ASSERT_TRUE(c.Send(k.head + "abcd"));
    std::string answer = c.Read(std::chrono::seconds(10), "\r\n");
    EXPECT_EQ(answer.rfind("HTTP/1.1 " + k.status, 0), 0u)
        << k.what << ": " << answer.substr(0, 40);
  }
  EXPECT_EQ(uploads, 0);
  EXPECT_TRUE(uploadDirEmpty());
}

TEST_F(UploadTest, AnUploadCutOffMidwayNeverReachesTheHandler) {
  {
    RawConn c(server->port());
    ASSERT_TRUE(c.Send(
        headFor("POST", "/upload?name=a", host(), server->token(), "Content-Length: 1000000\r\n") +
        std::string(300000, 'x')));
    // Waits until the server has begun to store the body; closing earlier might leave nothing to
    // clean up, and the test would pass without checking anything.
    ASSERT_TRUE(AwaitCondition([&] { return !uploadDirEmpty(); }));
  }  // closed with 700,000 bytes unsent
  // The partial file is removed once the server sees the close, which takes a moment, hence the
  // wait.
  EXPECT_TRUE(AwaitCondition([&] { return uploadDirEmpty(); }));
  EXPECT_EQ(client().Call("t.T.Count").status, 200);
  // The handler runs only on a complete body: 300,000 of 1,000,000 bytes must not reach it.
  EXPECT_EQ(uploads, 0);
}

}  // namespace
}  // namespace orvane
