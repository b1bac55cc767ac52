// A small HTTP/1.1 server for the loopback bridge.
//
// Every local program can connect to the bridge, token or not, so a connection must not cost
// a thread before it has proved itself, nor a worker before its request is complete. One
// thread (the reader) multiplexes every connection that has not yet sent a complete request:
// it reads heads and then bodies without blocking, drops a connection whose head or body is
// not complete within its deadline, and asks the admission check about each head. Only a
// whole request goes to one of a fixed number of workers, which answers it and gives a
// kept-alive connection back to the reader. A thread per connection (cpp-httplib's model) lets
// a few hundred idle or trickling sockets take every worker.
//
// The one exception is an upload (`Admission::streamBody`), whose body may be far larger than
// memory: its worker reads it as the handler takes it. Few of them run at once
// (`maxStreamedBodies`), so they cannot take the workers either.
#pragma once

#include <poll.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/result.h"
#include "bridge/http_parse.h"

namespace orvane {

struct ServerRequest : RequestHead {
  /// The body, read before the handler runs; empty for a request admitted with `streamBody`.
  std::string body;
  /// For a request admitted with `streamBody`: the body's length (from Content-Length, which
  /// such a request must send) and the one way to read it, a piece at a time into `sink`.
  /// Answers false when the client stopped sending or the sink refused a piece. What the
  /// handler leaves unread closes the connection after the answer.
  uint64_t bodyLength = 0;
  std::function<bool(const std::function<bool(std::string_view)>& sink)> readBody;
  /// Whether the client has closed its end. Valid while the request is being answered.
  std::function<bool()> clientGone;

  /// A query parameter's value, percent-decoded.
  std::optional<std::string> Param(std::string_view name) const { return QueryParam(query, name); }
};

struct ServerResponse {
  /// Writes bytes of a streamed body; answers false once the client is gone.
  using Write = std::function<bool(std::string_view)>;

  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string contentType;
  std::string body;
  /// Set for a body sent as it is made (chunked), such as an event stream. It runs on the
  /// request's worker until it answers false or a write fails; the connection then closes.
  std::function<void(const Write&)> stream;
  /// Runs once the answer is over, sent or not: releases what the handler took for it.
  std::function<void()> finished;

  void Set(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
  }
};

/// What a head may do: go on to a worker, or be answered at once with this status.
struct Admission {
  int refuseStatus = 0;  // 0 admits
  /// The handler reads the body itself (ServerRequest::readBody), so a body far larger than
  /// memory can go to a file. Such a request must say its length: without Content-Length it is
  /// refused with 411, and past `maxStreamedBodyBytes` with 413, before anything is read.
  bool streamBody = false;
  uint64_t maxStreamedBodyBytes = 0;
};

class HttpServer {
 public:
  struct Options {
    /// Workers for admitted requests. An event stream holds one for its whole life.
    size_t workers = 32;
    /// A connection's whole request head must arrive within this time of its first byte (or
    /// of its opening).
    std::chrono::milliseconds headDeadline{1000};
    /// How long a kept-alive connection may idle between requests.
    std::chrono::milliseconds keepAliveIdle{5000};
    /// Reads of a streamed body and writes of an answer give up after this.
    std::chrono::milliseconds ioTimeout{10000};
    /// An admitted request's whole body must arrive within this time of its head.
    std::chrono::milliseconds bodyDeadline{10000};
    size_t maxHeadBytes = 16u << 10;
    size_t maxBodyBytes = 8u << 20;
    /// Connections waiting for a head at once; beyond it the oldest is dropped, so a flood
    /// cannot take every descriptor of the process.
    size_t maxPending = 1024;
    /// Streamed bodies read at once; beyond it an upload is refused with 503.
    size_t maxStreamedBodies = 4;
  };
  using Admit = std::function<Admission(const ServerRequest&)>;
  using Handler = std::function<void(const ServerRequest&, ServerResponse&)>;

  /// Binds 127.0.0.1:port (0: any free port) and raises the descriptor limit to what the
  /// system allows.
  static Result<std::unique_ptr<HttpServer>> Bind(int port, Options options);
  ~HttpServer();

  int port() const { return port_; }

  /// Serves from now on. `admit` runs on the head reader's thread and must be quick.
  void Start(Admit admit, Handler handler);
  /// Stops accepting, drops waiting connections, ends reads of requests in flight and waits
  /// for their handlers.
  void Stop();

 private:
  struct Conn;
  /// A whole request on its way to a worker, and what the client sent after it.
  struct Job {
    int fd = -1;
    ServerRequest request;
    std::string leftover;
    Admission admission;
  };
  HttpServer(int listenFd, int port, Options options);

  // The reader's thread.
  void loop();
  void takeReturned();
  void waitForEvents();
  void readFrom(Conn& c);
  void lookForHead(Conn& c);
  void takeBody(Conn& c, std::string_view data);
  void dispatch(Conn& c);
  void refuse(Conn& c, int status);
  void addConn(int fd, std::string buffer, bool kept);
  void dropOldest();
  void expire();
  void acceptAll();

  // The workers.
  void work();
  void serve(Job job);
  void giveBack(int fd, std::string leftover, bool drain = false);
  void trackActive(int fd, bool active);

  int listenFd_;
  int port_;
  Options options_;
  Admit admit_;
  Handler handler_;
  int wake_[2] = {-1, -1};
  std::thread loopThread_;
  std::vector<std::thread> workers_;

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Job> jobs_;
  /// Connections the workers are done with, for the head reader to wait on again (or, when
  /// refused, to drain and close).
  struct Returned {
    int fd;
    std::string leftover;
    bool drain;
  };
  std::vector<Returned> returned_;
  std::set<int> active_;
  size_t streaming_ = 0;
  bool stopping_ = false;
  bool started_ = false;

  // Owned by the reader's thread.
  std::vector<Conn> conns_;
  std::vector<pollfd> fds_;
};

}  // namespace orvane
