/*
 * Serves the embedded page over HTTP on the loopback address and lets it call backend methods and
 * receive events. Create binds the port first, so the constructor can give the guard the real port
 * and register the routes; Start then runs the listening loop on its own thread. A request passes
 * the pre-routing gate before a route answers it. Calls arrive as JSON posts and go through the
 * method registry, while events travel the other way from the hub into long-lived streams. Stop
 * closes the hub before the server, because the streams block on the hub.
 */
#include "shell/bridge_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "scan/json_text.h"
#include "shell/bridge_script.h"

namespace orvane {

namespace {

constexpr const char* kLoopback = "127.0.0.1";
// Each open event stream holds a thread for its whole life, and a browser opens up to six
// connections to one host; this leaves room for overlapping calls beside the streams.
constexpr size_t kThreads = 32;
constexpr size_t kMaxCallBody = 8u << 20;

// The view borrows the request's own storage, so it must not outlive the request. A missing header
// gives nullopt, which stays distinct from one that is present but empty.
std::optional<std::string_view> header(const httplib::Request& req, const char* name) {
  auto it = req.headers.find(name);
  if (it == req.headers.end()) return std::nullopt;
  return std::string_view(it->second);
}

bool isPageLoad(const httplib::Request& req) {
  return req.method == "GET" && (req.path == "/" || req.path == "/index.html");
}

}  // namespace

Result<std::shared_ptr<BridgeServer>> BridgeServer::Create(
    std::shared_ptr<const MethodRegistry> methods, std::span<const EmbeddedFile> files,
    Options options) {
  auto token = MakeToken();
  if (!token) return Error{token.error()};

  auto server = std::make_unique<httplib::Server>();
  // Only SO_REUSEADDR: the library's default adds SO_REUSEPORT, with which a second copy could
  // bind the same port and take half of this one's connections.
  server->set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  int port = options.port;
  // Cleared so that the messages below do not report a stale reason: the fixed-port branch adds
  // the system's text only if errno was set after this point.
  errno = 0;
  if (port == 0) {
    port = server->bind_to_any_port(kLoopback);
    if (port < 0) {
      return Error{std::string("cannot listen on ") + kLoopback + ": " + std::strerror(errno)};
    }
  } else if (!server->bind_to_port(kLoopback, port)) {
    return Error{std::string("cannot listen on ") + kLoopback + ":" + std::to_string(port) +
                 (errno ? std::string(": ") + std::strerror(errno) : std::string())};
  }
  return std::shared_ptr<BridgeServer>(new BridgeServer(
      std::move(methods), files, std::move(options), std::move(server), std::move(*token), port));
}

BridgeServer::BridgeServer(std::shared_ptr<const MethodRegistry> methods,
                           std::span<const EmbeddedFile> files, Options options,
                           std::unique_ptr<httplib::Server> server, std::string token, int port)
    : methods_(std::move(methods)),
      files_(files),
      options_(std::move(options)),
      guard_(std::move(token), port),
      hub_(std::make_shared<EventHub>(options_.eventLimits)),
      server_(std::move(server)) {
  // The page is built once, with the method names registered by now; a name added later would not
  // be in its script. Without an index.html the string stays empty and the page routes answer 404.
  for (const auto& file : files_) {
    if (file.path == "index.html") {
      indexHtml_ = InjectScript(file.data, BridgeScript(methods_->Names()));
    }
  }
  route();
}

BridgeServer::~BridgeServer() { Stop(); }

std::string BridgeServer::Origin() const {
  return std::string("http://") + kLoopback + ":" + std::to_string(port());
}

std::string BridgeServer::PageAddress() const { return Origin() + "/?token=" + token(); }

void BridgeServer::SetClipboardHandler(std::function<void(std::string_view)> handler) {
  clipboard_ = std::move(handler);
}

void BridgeServer::SetQuitHandler(std::function<void()> handler) { quit_ = std::move(handler); }

void BridgeServer::Emit(std::string_view name, std::string argsJson) { hub_->Emit(name, argsJson); }

void BridgeServer::SetClipboardText(std::string_view text) {
  if (clipboard_) {
    clipboard_(text);
    return;
  }
  // With no handler set, the page gets the text as an event whose arguments are an array of one
  // string: a"b becomes ["a\"b"].
  std::string args = "[";
  AppendJsonString(args, text);
  args += "]";
  hub_->Emit(kClipboardEvent, args);
}

void BridgeServer::Quit() {
  if (quit_) quit_();
}

void BridgeServer::route() {
  server_->new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
  server_->set_payload_max_length(kMaxCallBody);

  server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    std::optional<std::string_view> queryToken;
    // Declared outside the branch because queryToken is a view into it and is read by the token
    // check further down.
    std::string query;
    if (isPageLoad(req) && req.has_param("token")) {
      query = req.get_param_value("token");
      queryToken = query;
    }
    // The checks stop at the first failure. A missing Host is judged as an empty one, and the
    // Origin check is skipped for GET and HEAD, so a POST to /call has to pass all three.
    bool allowed =
        guard_.HostAllowed(header(req, "Host").value_or("")) &&
        guard_.TokenAllowed(header(req, "Cookie"), header(req, "Authorization"), queryToken) &&
        (req.method == "GET" || req.method == "HEAD" ||
         guard_.OriginAllowed(header(req, "Origin")));
    if (allowed) return httplib::Server::HandlerResponse::Unhandled;
    res.status = 403;
    res.set_content("forbidden\n", "text/plain; charset=utf-8");
    return httplib::Server::HandlerResponse::Handled;
  });

  auto servePage = [this](const httplib::Request& req, httplib::Response& res) {
    if (indexHtml_.empty()) {
      res.status = 404;
      return;
    }
    // The gate weighs the cookie, the Authorization header and the query together, so getting this
    // far does not prove that the query's token matched. It is compared again before the cookie is
    // handed out.
    if (req.has_param("token") && SameSecret(req.get_param_value("token"), guard_.token())) {
      res.set_header("Set-Cookie", guard_.SetCookieHeader());
    }
    res.set_header("Cache-Control", "no-store");
    res.set_content(indexHtml_, "text/html; charset=utf-8");
  };
  server_->Get("/", servePage);
  server_->Get("/index.html", servePage);

  server_->Post("/call", [this](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_content(answerCall(req.body), "application/json");
  });

  server_->Get("/events", [this](const httplib::Request&, httplib::Response& res) {
    // Subscribed here, before the response starts: once the page sees the stream open, no
    // event can slip past it.
    auto listener = hub_->Subscribe();
    if (!listener) {
      res.status = 503;
      return;
    }
    res.set_header("Cache-Control", "no-store");
    auto keepAlive = options_.keepAlive;
    // The library calls the provider again and again until it returns false. The first call sends
    // a comment line, which event stream clients ignore, so the page receives bytes without
    // waiting for an event.
    res.set_chunked_content_provider(
        "text/event-stream",
        [listener, keepAlive, first = true](size_t, httplib::DataSink& sink) mutable {
          if (first) {
            first = false;
            static constexpr std::string_view kHello = ": connected\n\n";
            return sink.write(kHello.data(), kHello.size());
          }
          bool open = true;
          auto frames = listener->Wait(keepAlive, open);
          // Frames are written before open is looked at, so those returned together with the
          // closing still go out.
          for (const auto& frame : frames) {
            if (!sink.write(frame->data(), frame->size())) return false;
          }
          if (!open) return false;
          // An empty wait means keepAlive passed without events. Writing a ping then lets a
          // vanished client show up as a failed write, which ends the stream and frees its thread.
          if (frames.empty()) {
            static constexpr std::string_view kPing = ": ping\n\n";
            return sink.write(kPing.data(), kPing.size());
          }
          return true;
        },
        [hub = hub_, listener](bool) { hub->Unsubscribe(listener); });
  });

  // Registered last because routes are tried in order and this pattern would also match /events.
  // The lookup is an exact comparison with the embedded names and never touches the disk: /app.js
  // looks for app.js.
  server_->Get(R"(/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
    std::string_view path = std::string_view(req.path).substr(1);
    for (const auto& file : files_) {
      if (file.path == path) {
        res.set_header("Cache-Control", "no-cache");
        res.set_content(file.data.data(), file.data.size(), std::string(file.contentType));
        return;
      }
    }
    res.status = 404;
    res.set_content("not found\n", "text/plain; charset=utf-8");
  });
}

// Failures travel in the body as an error member, with the HTTP status left alone. Pool threads
// may run this at the same time for different requests.
std::string BridgeServer::answerCall(const std::string& body) const {
  std::string out;
  auto fail = [&out](std::string_view message) {
    out = "{\"error\":";
    AppendJsonString(out, message);
    out += "}";
    return out;
  };
  nlohmann::json request;
  try {
    request = ParseJson(body);
  } catch (const JsonParseError& e) {
    return fail(std::string("invalid call: ") + e.what());
  }
  // The order matters: contains and the index are meaningful only once the value is known to be an
  // object.
  if (!request.is_object() || !request.contains("name") || !request["name"].is_string()) {
    return fail("invalid call: no method name");
  }
  const std::string& name = request["name"].get_ref<const std::string&>();
  // A call without args is made with an empty array, so {"name":"x"} equals
  // {"name":"x","args":[]}.
  nlohmann::json args = request.contains("args") ? request["args"] : nlohmann::json::array();
  // Names unknown to the registry are not printed, which keeps arbitrary request text out of the
  // trace.
  if (options_.traceCalls && methods_->Has(name)) {
    std::fprintf(stderr, "call %s\n", name.c_str());
    std::fflush(stderr);
  }
  Answer answer = methods_->Call(name, args);
  if (!answer.ok()) return fail(answer.error());
  // The answer is spliced in unescaped, so it must already be JSON text: 42 gives {"result":42}.
  out = "{\"result\":";
  out += *answer;
  out += "}";
  return out;
}

void BridgeServer::Start() {
  if (started_) return;
  started_ = true;
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    // Set however the loop ends, so the wait below also finishes when listening fails before the
    // server is seen running.
    listenEnded_ = true;
  });
  // stop() only takes effect once the listening loop runs; wait for it so a Stop right after
  // Start cannot be lost.
  while (!server_->is_running() && !listenEnded_) std::this_thread::yield();
}

void BridgeServer::Stop() {
  if (stopped_) return;
  stopped_ = true;
  // Closing the hub first wakes streams blocked in Wait and makes them return false. Otherwise the
  // join below would be held up by pool threads still serving them.
  hub_->Close();
  if (started_) {
    server_->stop();
    if (thread_.joinable()) thread_.join();
  }
}

}  // namespace orvane
