/*
 * Serves the page, its method calls, its event stream and its file transfers from one HTTP server.
 * Each request first goes through admit, which checks host, origin and token and settles how the
 * body is read; answer then routes it by path. Calls end in the method registry, while events
 * travel from Emit through a shared hub to the open streams. Create binds the port, Start hands
 * both steps to the HTTP server, and Stop closes the hub before that server.
 */
#include "bridge/bridge_server.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/json_text.h"
#include "bridge/bridge_script.h"

namespace orvane {

namespace {

constexpr const char* kLoopback = "127.0.0.1";

// Used by both admit and answer, so a token in the address is accepted for just those requests
// where answer can swap it for a cookie.
bool isPageLoad(const ServerRequest& req) {
  return (req.method == "GET" || req.method == "HEAD") &&
         (req.path == "/" || req.path == "/index.html");
}

void setText(ServerResponse& res, int status, std::string text) {
  res.status = status;
  res.contentType = "text/plain; charset=utf-8";
  res.body = std::move(text);
}

// A good answer is already JSON text and is pasted in as it stands, while an error is plain text
// and needs quoting: 5 gives {"result":5}, and the error no gives {"error":"no"}.
std::string callAnswer(const Answer& answer) {
  std::string out = answer.ok() ? "{\"result\":" : "{\"error\":";
  if (answer.ok()) {
    out += *answer;
  } else {
    AppendJsonString(out, answer.error());
  }
  out += "}";
  return out;
}

}  // namespace

Result<std::shared_ptr<BridgeServer>> BridgeServer::Create(
    std::shared_ptr<const MethodRegistry> methods, std::span<const EmbeddedFile> files,
    Options options) {
  auto token = MakeToken();
  if (!token) return Error{token.error()};
  auto server = HttpServer::Bind(options.port, options.http);
  if (!server) return Error{server.error()};
  return std::shared_ptr<BridgeServer>(new BridgeServer(
      std::move(methods), files, std::move(options), std::move(*server), std::move(*token)));
}

// guard_ reads the port through the server parameter, which is null once server_ has taken it, so
// guard_ must be initialised first. Members are initialised in the order the class declares them,
// whatever the order of this list.
BridgeServer::BridgeServer(std::shared_ptr<const MethodRegistry> methods,
                           std::span<const EmbeddedFile> files, Options options,
                           std::unique_ptr<HttpServer> server, std::string token)
    : methods_(std::move(methods)),
      files_(files),
      options_(std::move(options)),
      guard_(std::move(token), server->port()),
      hub_(std::make_shared<EventHub>(options_.eventLimits)),
      server_(std::move(server)) {
  // files_ is only a view, so the caller's file data must outlive this server. Without an
  // index.html, indexHtml_ stays empty and page loads get a 404.
  for (const auto& file : files_) {
    if (file.path == "index.html") {
      indexHtml_ = InjectScript(file.data, BridgeScript(methods_->Names()));
    }
  }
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

void BridgeServer::SetDownloadHandler(DownloadHandler handler) { download_ = std::move(handler); }

void BridgeServer::SetUploadHandler(UploadHandler handler) { upload_ = std::move(handler); }

// argsJson must be a JSON array, since the page spreads it over the callback's parameters: [3,"a"]
// calls callback(3, "a").
void BridgeServer::Emit(std::string_view name, std::string argsJson) { hub_->Emit(name, argsJson); }

void BridgeServer::SetClipboardText(std::string_view text) {
  if (clipboard_) {
    clipboard_(text);
    return;
  }
  // The page's clipboard listener unpacks a one-element array, so the text hi is sent as ["hi"].
  std::string args = "[";
  AppendJsonString(args, text);
  args += "]";
  hub_->Emit(kClipboardEvent, args);
}

void BridgeServer::Quit() {
  if (quit_) quit_();
}

Admission BridgeServer::admit(const ServerRequest& req) const {
  std::optional<std::string> queryToken;
  // Elsewhere the guard gets no query token, which leaves the cookie or the Authorization header
  // to prove the request.
  if (isPageLoad(req)) queryToken = req.Param("token");
  // Exactly one Host and at most one Origin: where two readers could pick different copies,
  // the check must not pick for them.
  bool allowed =
      req.HeaderCount("host") == 1 && guard_.HostAllowed(*req.Header("host")) &&
      req.HeaderCount("origin") <= 1 && guard_.OriginAllowed(req.Header("origin")) &&
      req.HeaderCount("authorization") <= 1 &&
      guard_.TokenAllowed(req.Header("cookie"), req.Header("authorization"),
                          queryToken ? std::optional<std::string_view>(*queryToken) : std::nullopt);
  if (!allowed) return Admission{403};
  // serveUpload pulls its body piece by piece through readBody, so an upload need not fit in
  // memory; answerCall instead needs the whole of req.body.
  if (req.path == "/upload" && req.method == "POST") {
    return Admission{.streamBody = true, .maxStreamedBodyBytes = options_.maxUploadBytes};
  }
  return Admission{};
}

void BridgeServer::answer(const ServerRequest& req, ServerResponse& res) {
  bool get = req.method == "GET" || req.method == "HEAD";
  if (req.path == "/call") {
    if (req.method != "POST") return setText(res, 405, "method not allowed\n");
    res.Set("Cache-Control", "no-store");
    res.contentType = "application/json";
    res.body = answerCall(req.body);
    return;
  }
  if (req.path == "/upload") {
    if (req.method != "POST") return setText(res, 405, "method not allowed\n");
    return serveUpload(req, res);
  }
  if (!get) return setText(res, 405, "method not allowed\n");
  if (req.path == "/events") return serveEvents(req, res);
  if (req.path == "/download") return serveDownload(req, res);
  if (isPageLoad(req)) {
    if (indexHtml_.empty()) return setText(res, 404, "not found\n");
    auto query = req.Param("token");
    // Compared again because admit also weighs the cookie and the Authorization header, so getting
    // here does not prove that the query's token is right.
    if (query && SameSecret(*query, guard_.token())) {
      res.Set("Set-Cookie", guard_.SetCookieHeader());
    }
    res.Set("Cache-Control", "no-store");
    res.contentType = "text/html; charset=utf-8";
    res.body = indexHtml_;
    return;
  }
  // Embedded paths have no leading slash, so "/app.js" looks for "app.js". Only an exact match in
  // the table is served, and the disk is not touched.
  std::string_view path = std::string_view(req.path).substr(1);
  for (const auto& file : files_) {
    if (file.path == path) {
      res.Set("Cache-Control", "no-cache");
      res.contentType = std::string(file.contentType);
      res.body.assign(file.data.data(), file.data.size());
      return;
    }
  }
  setText(res, 404, "not found\n");
}

void BridgeServer::serveEvents(const ServerRequest& req, ServerResponse& res) {
  // A HEAD request gets the headers alone and takes up no subscription.
  if (req.method == "HEAD") {
    res.contentType = "text/event-stream";
    return;
  }
  // Subscribed here, before the response starts: once the page sees the stream open, no
  // event can slip past it.
  auto listener = hub_->Subscribe(req.clientGone);
  if (!listener) return setText(res, 503, "too many event streams\n");
  res.Set("Cache-Control", "no-store");
  res.contentType = "text/event-stream";
  // The lambdas hold shared pointers to the hub and listener, not this, so they do not depend on
  // the server object staying alive.
  res.finished = [hub = hub_, listener] { hub->Unsubscribe(listener); };
  res.stream = [listener, keepAlive = options_.keepAlive](const ServerResponse::Write& write) {
    if (!write(": connected\n\n")) return;
    while (true) {
      bool open = true;
      auto frames = listener->Wait(keepAlive, open);
      for (const auto& frame : frames) {
        if (!write(*frame)) return;
      }
      // Checked after the frames are written, so events handed over together with the close still
      // reach the page.
      if (!open) return;
      // No frames means the wait ran out quietly. The ping is a comment line that EventSource
      // ignores, and a failed write here reveals a page that has gone.
      if (frames.empty() && !write(": ping\n\n")) return;
    }
  };
}

void BridgeServer::serveUpload(const ServerRequest& req, ServerResponse& res) {
  res.Set("Cache-Control", "no-store");
  res.contentType = "application/json";
  // This name comes from the client and is only passed to the handler; the file on disk gets its
  // name from mkostemp.
  std::string name = req.Param("name").value_or("");
  auto fail = [&](std::string message) { res.body = callAnswer(Error{std::move(message)}); };
  if (!upload_) return fail("uploads are not taken here");

  // A file of its own in the temporary folder, readable by this user alone, gone once the
  // handler has taken it, whatever happens.
  std::error_code ec;
  std::filesystem::path dir = options_.uploadDir;
  if (dir.empty()) dir = std::filesystem::temp_directory_path(ec);
  if (ec) dir = "/tmp";
  std::string path = (dir / "orvane-upload-XXXXXX").string();
  // mkostemp replaces the six X's inside path itself, so path names the real file from here on.
  int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return fail(std::string("cannot keep the upload: ") + std::strerror(errno));
  std::string writeError;
  bool received = req.readBody([&](std::string_view piece) {
    while (!piece.empty()) {
      // write may take only part of a piece, so the loop drops what was written and goes on with
      // the rest; an interrupted call is simply repeated.
      ssize_t n = ::write(fd, piece.data(), piece.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        writeError = std::strerror(errno);
        return false;
      }
      piece.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  });
  ::close(fd);
  // Tested before received, because a failed write also stops the reading and would otherwise be
  // reported as a cut-off upload.
  if (!writeError.empty()) {
    ::unlink(path.c_str());
    return fail("cannot keep the upload: " + writeError);
  }
  if (!received) {
    ::unlink(path.c_str());
    return fail("the upload was cut off");
  }
  // The handler must read, copy or move the file before it returns, since the path is unlinked
  // straight afterwards.
  Answer answer = upload_(path, name);
  ::unlink(path.c_str());
  res.body = callAnswer(answer);
}

// The name a browser saves the file under: printable ASCII as it is in the plain form (others
// become "_"), and the whole UTF-8 name in the RFC 5987 form beside it.
static std::string attachmentHeader(std::string_view name) {
  std::string plain, encoded;
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : name) {
    // Works byte by byte: "é.txt" starts with the bytes C3 A9, giving "__.txt" in the plain form
    // and "%C3%A9.txt" in the encoded one. Quotes and backslashes are replaced because they would
    // end or escape the quoted string.
    plain += c >= 0x20 && c < 0x7F && c != '"' && c != '\\' ? static_cast<char>(c) : '_';
    if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 15];
    }
  }
  return "attachment; filename=\"" + plain + "\"; filename*=UTF-8''" + encoded;
}

void BridgeServer::serveDownload(const ServerRequest& req, ServerResponse& res) {
  res.Set("Cache-Control", "no-store");
  if (!download_) return setText(res, 404, "downloads are not given here\n");
  // The last point where a failure can still become a 404, as the stream's own result is dropped.
  auto made = download_(req.Param("root").value_or(""));
  if (!made) return setText(res, 404, made.error() + "\n");
  res.contentType = "application/json";
  res.Set("Content-Disposition", attachmentHeader(made->fileName));
  // The writer is moved into the lambda because made is a local that is gone when the stream runs.
  res.stream = [write = std::move(made->write)](const ServerResponse::Write& send) {
    // A failure half way can only cut the file short: the browser then reports the download
    // as failed, and the page's import of such a file says it ends too early.
    (void)write(send);
  };
}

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
  // The order matters: contains guards the lookup, as operator[] on a non-const object would add a
  // missing key.
  if (!request.is_object() || !request.contains("name") || !request["name"].is_string()) {
    return fail("invalid call: no method name");
  }
  const std::string& name = request["name"].get_ref<const std::string&>();
  nlohmann::json args = request.contains("args") ? request["args"] : nlohmann::json::array();
  // Only registered names are traced, so arbitrary text from a request body does not reach stderr.
  if (options_.traceCalls && methods_->Has(name)) {
    std::fprintf(stderr, "call %s\n", name.c_str());
    std::fflush(stderr);
  }
  Answer answer = methods_->Call(name, args);
  if (!answer.ok()) return fail(answer.error());
  out = "{\"result\":";
  out += *answer;
  out += "}";
  return out;
}

void BridgeServer::Start() {
  if (started_) return;
  started_ = true;
  // Both lambdas hold a bare this, so the HTTP server must be stopped before this object goes; the
  // destructor sees to that through Stop.
  server_->Start([this](const ServerRequest& req) { return admit(req); },
                 [this](const ServerRequest& req, ServerResponse& res) { answer(req, res); });
}

void BridgeServer::Stop() {
  if (stopped_) return;
  stopped_ = true;
  // The hub goes first so that event streams waiting for frames can leave their loops before the
  // HTTP server is stopped.
  hub_->Close();
  server_->Stop();
}

}  // namespace orvane
