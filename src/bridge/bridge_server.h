// The loopback bridge between the page and the backend, shared by both programs.
//
//   GET  /            index.html with the bridge script added (?token= sets the token cookie)
//   GET  /<file>      the other compiled-in page files, with their content types
//   POST /call        {"name": "main.App.ScanFolder", "args": [...]} ->
//                     200 {"result": <JSON>} or 200 {"error": "<message text>"}
//   GET  /events      Server-Sent Events: "event: <name>" and "data: <JSON array of arguments>"
//   POST /upload?name=<file name>
//                     a file from the page (the body, with Content-Length), kept in a temporary
//                     file while the upload handler takes it -> 200 {"result": ...} or
//                     200 {"error": "<message text>"}; 411 without a length, 413 past the cap
//   GET  /download?root=<path>
//                     a scan's export file, as an attachment, written as it is made; 404 with
//                     the reason when there is no such scan to give
//
// Every request must carry the token (cookie, or Authorization: Bearer), name our own address
// as its one Host, and, when it has an Origin, come from our own origin; anything else gets
// 403, decided on the request head before any worker is involved (see HttpServer). The server
// listens on 127.0.0.1 only and never writes the token anywhere but the page's address.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "base/page_host.h"
#include "base/result.h"
#include "bridge/event_hub.h"
#include "bridge/http_server.h"
#include "bridge/method_registry.h"
#include "bridge/page_files.h"
#include "bridge/request_guard.h"

namespace orvane {

class BridgeServer : public PageHost {
 public:
  struct Options {
    /// 0 picks any free port.
    int port = 0;
    /// Writes "call <name>" to standard error for every bound call (names only: never the
    /// arguments, which hold the user's paths, and never the token).
    bool traceCalls = false;
    EventHub::Limits eventLimits;
    /// How often an idle event stream sends a comment line. A browser that went away is only
    /// noticed when a write fails, and each open stream holds one of the server's threads.
    std::chrono::milliseconds keepAlive{10000};
    HttpServer::Options http;
    /// The largest upload taken: a scan's export runs to tens or hundreds of megabytes, so it
    /// goes to a temporary file, never into memory, and this only bounds the disk it may take.
    uint64_t maxUploadBytes = uint64_t{2} << 30;
    /// Where an upload is kept while it is taken; empty: the system's temporary folder.
    std::string uploadDir;
  };

  /// Takes an uploaded file: `file` is the temporary file holding it (removed once the handler
  /// returns), `name` the name the page gave. Answers like a bound method.
  using UploadHandler = std::function<Answer(const std::string& file, const std::string& name)>;

  /// A file the page downloads: its suggested name, and what writes it piece by piece (a piece's
  /// write answers false once the browser is gone; the writer then stops).
  struct Download {
    std::string fileName;
    std::function<Result<void>(const std::function<bool(std::string_view)>& write)> write;
  };
  /// Makes the download of the scan under `root`, or says why there is none.
  using DownloadHandler = std::function<Result<Download>(const std::string& root)>;

  /// Binds 127.0.0.1:port and makes the token. Requests are not answered before Start.
  static Result<std::shared_ptr<BridgeServer>> Create(std::shared_ptr<const MethodRegistry> methods,
                                                      std::span<const EmbeddedFile> files,
                                                      Options options);
  ~BridgeServer() override;

  /// Answers requests from now on, on threads of the server's own.
  void Start();
  /// Ends the event streams, stops answering and waits for the requests in flight. Must not be
  /// called from a request's own thread (a bound method); Quit is the way from there.
  void Stop();

  int port() const { return guard_.port(); }
  const std::string& token() const { return guard_.token(); }
  /// http://127.0.0.1:PORT
  std::string Origin() const;
  /// The page's full address with the token: what the window loads and the browser program
  /// prints.
  std::string PageAddress() const;

  /// How this program's window sets the clipboard. Without one the text goes to the page as
  /// the internal clipboard event and the page writes it with the browser's clipboard API.
  /// Set before Start.
  void SetClipboardHandler(std::function<void(std::string_view)> handler);
  /// What Quit does (end the window's main loop, or wake the browser program's main). Set
  /// before Start.
  void SetQuitHandler(std::function<void()> handler);
  /// What POST /upload does with the file; without a handler an upload fails. Set before Start.
  void SetUploadHandler(UploadHandler handler);
  /// What GET /download gives; without a handler a download fails. Set before Start.
  void SetDownloadHandler(DownloadHandler handler);

  // PageHost
  void Emit(std::string_view name, std::string argsJson) override;
  void SetClipboardText(std::string_view text) override;
  void Quit() override;

  EventHub& events() { return *hub_; }

 private:
  BridgeServer(std::shared_ptr<const MethodRegistry> methods, std::span<const EmbeddedFile> files,
               Options options, std::unique_ptr<HttpServer> server, std::string token);
  Admission admit(const ServerRequest& req) const;
  void answer(const ServerRequest& req, ServerResponse& res);
  void serveEvents(const ServerRequest& req, ServerResponse& res);
  void serveUpload(const ServerRequest& req, ServerResponse& res);
  void serveDownload(const ServerRequest& req, ServerResponse& res);
  std::string answerCall(const std::string& body) const;

  std::shared_ptr<const MethodRegistry> methods_;
  std::span<const EmbeddedFile> files_;
  Options options_;
  RequestGuard guard_;
  std::string indexHtml_;
  std::shared_ptr<EventHub> hub_;
  std::unique_ptr<HttpServer> server_;
  std::function<void(std::string_view)> clipboard_;
  std::function<void()> quit_;
  UploadHandler upload_;
  DownloadHandler download_;
  bool started_ = false;
  bool stopped_ = false;
};

}  // namespace orvane
