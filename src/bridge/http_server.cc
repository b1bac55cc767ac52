#include "bridge/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>

#include "base/text_case.h"

namespace orvane {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kLoopback = "127.0.0.1";
// Enough for every waiting connection, the workers and a scan's held folders; asked for only
// when the soft limit is lower.
constexpr rlim_t kWantedDescriptors = 16384;
// What a refused connection may still send (the rest of its body) before it is closed: read
// and dropped, so the refusal is not lost to a reset.
constexpr size_t kMaxDrainBytes = 1u << 20;
// What one connection may be read in one turn of the reader: a client that sends as fast as it
// can still leaves the other connections, the deadlines and new connections their turn.
constexpr size_t kReadPiece = 16384;
constexpr int kPiecesPerTurn = 4;

const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 411:
      return "Length Required";
    case 413:
      return "Content Too Large";
    case 431:
      return "Request Header Fields Too Large";
    case 501:
      return "Not Implemented";
    case 503:
      return "Service Unavailable";
    default:
      return "Error";
  }
}

std::string statusHead(int status) {
  return "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
}

/// A whole answer for a refused or broken request; the connection closes after it.
std::string refusal(int status) {
  std::string body = status == 403 ? "forbidden\n" : AsciiLowerCase(reason(status)) + "\n";
  return statusHead(status) + "Content-Type: text/plain; charset=utf-8\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

bool sendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

/// Sends what fits at once on a connection the reader holds (a short answer or a refusal,
/// well within any socket buffer); never waits for the client.
void sendNow(int fd, std::string_view data) {
  (void)send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

bool wantsContinue(const RequestHead& req) {
  auto expect = req.Header("expect");
  return expect && AsciiLowerCase(*expect) == "100-continue";
}

void setBlocking(int fd, bool blocking) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return;
  fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

void setTimeouts(int fd, std::chrono::milliseconds timeout) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

void raiseDescriptorLimit() {
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur >= kWantedDescriptors) return;
  lim.rlim_cur = std::min(lim.rlim_max, kWantedDescriptors);
  setrlimit(RLIMIT_NOFILE, &lim);
}

/// Reads an upload's body from a blocking socket as its handler takes it, behind what the
/// reader already had.
class StreamedBody {
 public:
  StreamedBody(int fd, std::string buffer, uint64_t length)
      : fd_(fd), buffer_(std::move(buffer)), remaining_(length) {}

  /// Hands the next `remaining_` bytes to `sink`, what was already read first.
  bool Stream(const std::function<bool(std::string_view)>& sink) {
    if (!buffer_.empty() && remaining_ > 0) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(remaining_, buffer_.size()));
      remaining_ -= n;
      bool taken = sink(std::string_view(buffer_).substr(0, n));
      buffer_.erase(0, n);
      if (!taken) return false;
    }
    std::string chunk(1u << 16, '\0');
    while (remaining_ > 0) {
      size_t want = static_cast<size_t>(std::min<uint64_t>(remaining_, chunk.size()));
      ssize_t n = recv(fd_, chunk.data(), want, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      remaining_ -= static_cast<uint64_t>(n);
      if (!sink(std::string_view(chunk.data(), static_cast<size_t>(n)))) return false;
    }
    return true;
  }

  /// Whether the body was read to its end, so the connection can serve another request.
  bool Done() const { return remaining_ == 0; }
  std::string TakeLeftover() { return std::move(buffer_); }

 private:
  int fd_;
  std::string buffer_;
  uint64_t remaining_;
};

/// Writes the handler's answer. Answers whether all of it was sent.
bool writeAnswer(int fd, const ServerRequest& req, const ServerResponse& res) {
  std::string head = statusHead(res.status);
  if (!res.contentType.empty()) head += "Content-Type: " + res.contentType + "\r\n";
  for (const auto& [name, value] : res.headers) head += name + ": " + value + "\r\n";
  const bool headOnly = req.method == "HEAD";
  if (res.stream) {
    head += "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    if (!sendAll(fd, head)) return false;
    if (headOnly) return true;
    res.stream([fd](std::string_view data) {
      if (data.empty()) return true;
      char size[20];
      auto [end, ec] = std::to_chars(size, size + sizeof size - 2, data.size(), 16);
      *end++ = '\r';
      *end++ = '\n';
      return sendAll(fd, std::string_view(size, static_cast<size_t>(end - size))) &&
             sendAll(fd, data) && sendAll(fd, "\r\n");
    });
    return sendAll(fd, "0\r\n\r\n");
  }
  head += "Content-Length: " + std::to_string(res.body.size()) + "\r\n";
  head += req.keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  return sendAll(fd, head) && (headOnly || sendAll(fd, res.body));
}

}  // namespace

/// A connection the reader holds: waiting for a request head, reading an admitted request's
/// body, or draining what a refused client still sends.
struct HttpServer::Conn {
  enum class Phase { kHead, kBody, kDraining };
  int fd = -1;
  Phase phase = Phase::kHead;
  /// What was received of the head (and any bytes after it).
  std::string buffer;
  HeadFinder head{0};
  /// Once the head is admitted: the request, and its body as it comes.
  Job job;
  BodyDecoder body;
  Clock::time_point deadline;
  /// A kept-alive connection that has not sent a byte of its next request.
  bool idle = false;
  size_t drained = 0;
};

Result<std::unique_ptr<HttpServer>> HttpServer::Bind(int port, Options options) {
  raiseDescriptorLimit();
  std::string where = std::string(kLoopback) + (port ? ":" + std::to_string(port) : "");
  auto fail = [&](int err) {
    return Error{"cannot listen on " + where + ": " + std::strerror(err)};
  };
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(errno);
  // Only SO_REUSEADDR: SO_REUSEPORT would let a second copy bind the same port and take half
  // of this one's connections.
  int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, kLoopback, &addr.sin_addr);
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(fd, SOMAXCONN) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    int err = errno;
    close(fd);
    return fail(err);
  }
  return std::unique_ptr<HttpServer>(new HttpServer(fd, ntohs(addr.sin_port), options));
}

HttpServer::HttpServer(int listenFd, int port, Options options)
    : listenFd_(listenFd), port_(port), options_(options) {}

HttpServer::~HttpServer() {
  Stop();
  if (listenFd_ >= 0) close(listenFd_);
}

void HttpServer::Start(Admit admit, Handler handler) {
  std::lock_guard lock(mu_);
  if (started_ || stopping_) return;
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return;
  started_ = true;
  admit_ = std::move(admit);
  handler_ = std::move(handler);
  loopThread_ = std::thread([this] { loop(); });
  for (size_t i = 0; i < options_.workers; ++i) workers_.emplace_back([this] { work(); });
}

void HttpServer::Stop() {
  {
    std::lock_guard lock(mu_);
    if (stopping_) return;
    stopping_ = true;
    // Requests in flight stop reading; their handlers still finish.
    for (int fd : active_) shutdown(fd, SHUT_RD);
  }
  cv_.notify_all();
  if (!started_) return;
  char c = 1;
  (void)!write(wake_[1], &c, 1);
  loopThread_.join();
  for (auto& w : workers_) w.join();
  for (auto& job : jobs_) close(job.fd);
  jobs_.clear();
  for (auto& r : returned_) close(r.fd);
  returned_.clear();
  close(wake_[0]);
  close(wake_[1]);
}

// ---- the reader ----

void HttpServer::loop() {
  while (true) {
    {
      std::lock_guard lock(mu_);
      if (stopping_) break;
    }
    takeReturned();
    waitForEvents();
    if (fds_[0].revents) {
      char drain[64];
      while (read(wake_[0], drain, sizeof drain) > 0) {
      }
    }
    // Connections first (accepting may drop the oldest of them, which moves the others).
    for (size_t i = 0; i < conns_.size(); ++i) {
      if (fds_[i + 2].revents && conns_[i].fd >= 0) readFrom(conns_[i]);
    }
    expire();
    if (fds_[1].revents) acceptAll();
  }
  for (auto& c : conns_) {
    if (c.fd >= 0) close(c.fd);
  }
  conns_.clear();
}

/// Takes back the connections the workers are done with: kept-alive ones wait for their next
/// head, refused ones are drained.
void HttpServer::takeReturned() {
  std::vector<Returned> returned;
  {
    std::lock_guard lock(mu_);
    returned.swap(returned_);
  }
  for (auto& r : returned) {
    setBlocking(r.fd, false);
    if (r.drain) {
      Conn c;
      c.fd = r.fd;
      c.phase = Conn::Phase::kDraining;
      c.deadline = Clock::now() + options_.headDeadline;
      conns_.push_back(std::move(c));
    } else {
      addConn(r.fd, std::move(r.leftover), true);
    }
  }
  std::erase_if(conns_, [](const Conn& c) { return c.fd < 0; });
}

/// Waits until a connection has bytes, a new one knocks, a worker wakes the reader, or the
/// nearest deadline passes.
void HttpServer::waitForEvents() {
  const auto now = Clock::now();
  auto wait = std::chrono::milliseconds(60000);
  for (const auto& c : conns_) {
    wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(c.deadline - now));
  }
  fds_.clear();
  fds_.push_back({wake_[0], POLLIN, 0});
  fds_.push_back({listenFd_, POLLIN, 0});
  for (const auto& c : conns_) fds_.push_back({c.fd, POLLIN, 0});
  if (poll(fds_.data(), fds_.size(), static_cast<int>(std::max<int64_t>(0, wait.count()))) < 0) {
    for (auto& p : fds_) p.revents = 0;  // interrupted: look again
  }
}

/// Reads what a connection sent, a bounded amount per turn, and hands it to its phase.
void HttpServer::readFrom(Conn& c) {
  char piece[kReadPiece];
  for (int turn = 0; turn < kPiecesPerTurn && c.fd >= 0; ++turn) {
    ssize_t n = recv(c.fd, piece, sizeof piece, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      close(c.fd);
      c.fd = -1;
      return;
    }
    const std::string_view data(piece, static_cast<size_t>(n));
    switch (c.phase) {
      case Conn::Phase::kDraining:
        c.drained += data.size();
        if (c.drained > kMaxDrainBytes) {
          close(c.fd);
          c.fd = -1;
        }
        break;
      case Conn::Phase::kHead:
        if (c.idle) {
          c.idle = false;
          c.deadline = Clock::now() + options_.headDeadline;
        }
        c.buffer.append(data);
        lookForHead(c);
        break;
      case Conn::Phase::kBody:
        takeBody(c, data);
        break;
    }
  }
}

/// Looks for a complete head in what the connection sent; an admitted one goes on to its body
/// (or, for an upload, straight to a worker).
void HttpServer::lookForHead(Conn& c) {
  switch (c.head.Look(c.buffer)) {
    case HeadFinder::State::kNotYet:
      return;
    case HeadFinder::State::kTooLarge:
      return refuse(c, 431);
    case HeadFinder::State::kFound:
      break;
  }
  c.job = Job{};
  ServerRequest& req = c.job.request;
  const std::string_view head =
      std::string_view(c.buffer).substr(c.head.begin(), c.head.end() - c.head.begin());
  if (int bad = ParseRequestHead(head, req)) return refuse(c, bad);
  c.job.admission = admit_(req);
  if (c.job.admission.refuseStatus) return refuse(c, c.job.admission.refuseStatus);
  std::string rest = c.buffer.substr(c.head.end() + 4);
  c.buffer.clear();
  c.buffer.shrink_to_fit();

  if (c.job.admission.streamBody) {
    if (int bad = CheckStreamedLength(req, c.job.admission.maxStreamedBodyBytes, req.bodyLength)) {
      return refuse(c, bad);
    }
    {
      std::lock_guard lock(mu_);
      if (streaming_ >= options_.maxStreamedBodies) return refuse(c, 503);
      ++streaming_;
    }
    if (rest.empty() && req.bodyLength > 0 && wantsContinue(req)) {
      sendNow(c.fd, "HTTP/1.1 100 Continue\r\n\r\n");
    }
    c.job.leftover = std::move(rest);
    return dispatch(c);
  }
  // Whatever can be refused on the head is refused before the client is asked to go on.
  if (int bad = c.body.Begin(req, options_.maxBodyBytes)) return refuse(c, bad);
  if (rest.empty() && c.body.expectsBody() && wantsContinue(req)) {
    sendNow(c.fd, "HTTP/1.1 100 Continue\r\n\r\n");
  }
  c.phase = Conn::Phase::kBody;
  c.deadline = Clock::now() + options_.bodyDeadline;
  takeBody(c, rest);
}

/// Takes bytes of an admitted request's body; the whole request then goes to a worker.
void HttpServer::takeBody(Conn& c, std::string_view data) {
  const size_t used = c.body.Feed(data);
  if (c.body.status()) return refuse(c, c.body.status());
  if (!c.body.done()) return;
  c.job.request.body = c.body.TakeBody();
  c.job.leftover.assign(data.substr(used));
  dispatch(c);
}

void HttpServer::dispatch(Conn& c) {
  Job job = std::move(c.job);
  job.fd = c.fd;
  c.fd = -1;
  setBlocking(job.fd, true);
  {
    std::lock_guard lock(mu_);
    jobs_.push_back(std::move(job));
  }
  cv_.notify_one();
}

/// Answers with `status` and keeps reading (and dropping) what the client still sends for a
/// while, so the answer is not lost to a reset.
void HttpServer::refuse(Conn& c, int status) {
  sendNow(c.fd, refusal(status));
  shutdown(c.fd, SHUT_WR);
  c.phase = Conn::Phase::kDraining;
  c.buffer.clear();
  c.buffer.shrink_to_fit();
  c.job = Job{};
  c.deadline = Clock::now() + options_.headDeadline;
}

void HttpServer::addConn(int fd, std::string buffer, bool kept) {
  if (conns_.size() >= options_.maxPending) dropOldest();
  Conn c;
  c.fd = fd;
  c.head = HeadFinder(options_.maxHeadBytes);
  c.idle = kept && buffer.empty();
  c.buffer = std::move(buffer);
  c.deadline = Clock::now() + (c.idle ? options_.keepAliveIdle : options_.headDeadline);
  conns_.push_back(std::move(c));
  if (!conns_.back().buffer.empty()) lookForHead(conns_.back());
}

/// Makes room: the connection whose time runs out first has waited longest, the likeliest to
/// be a client that never finishes.
void HttpServer::dropOldest() {
  auto oldest = std::min_element(conns_.begin(), conns_.end(), [](const Conn& a, const Conn& b) {
    return (a.fd < 0) == (b.fd < 0) ? a.deadline < b.deadline : a.fd >= 0;
  });
  if (oldest == conns_.end()) return;
  if (oldest->fd >= 0) close(oldest->fd);
  conns_.erase(oldest);
}

/// Ends the connections whose time is up: a body late as a whole is answered 408, anything
/// else is closed.
void HttpServer::expire() {
  const auto now = Clock::now();
  for (auto& c : conns_) {
    if (c.fd < 0 || now < c.deadline) continue;
    if (c.phase == Conn::Phase::kBody) {
      refuse(c, 408);
    } else {
      close(c.fd);
      c.fd = -1;
    }
  }
  std::erase_if(conns_, [](const Conn& c) { return c.fd < 0; });
}

void HttpServer::acceptAll() {
  while (true) {
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if ((errno == EMFILE || errno == ENFILE) && !conns_.empty()) {
        dropOldest();  // out of descriptors
        continue;
      }
      return;
    }
    int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    addConn(fd, std::string(), false);
  }
}

// ---- the workers ----

void HttpServer::trackActive(int fd, bool active) {
  std::lock_guard lock(mu_);
  if (active) {
    active_.insert(fd);
    if (stopping_) shutdown(fd, SHUT_RD);
  } else {
    active_.erase(fd);
  }
}

void HttpServer::giveBack(int fd, std::string leftover, bool drain) {
  {
    std::lock_guard lock(mu_);
    if (!stopping_) {
      returned_.push_back({fd, std::move(leftover), drain});
      fd = -1;
    }
  }
  if (fd >= 0) {
    close(fd);
    return;
  }
  char c = 1;
  (void)!write(wake_[1], &c, 1);
}

void HttpServer::work() {
  while (true) {
    Job job;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      active_.insert(job.fd);
    }
    serve(std::move(job));
  }
}

void HttpServer::serve(Job job) {
  const int fd = job.fd;
  ServerRequest& req = job.request;
  setTimeouts(fd, options_.ioTimeout);
  std::optional<StreamedBody> streamed;
  if (job.admission.streamBody) {
    streamed.emplace(fd, std::move(job.leftover), req.bodyLength);
    req.readBody = [&streamed](const std::function<bool(std::string_view)>& sink) {
      return streamed->Stream(sink);
    };
  }
  req.clientGone = [fd] {
    char c;
    ssize_t n = recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
  };

  ServerResponse res;
  handler_(req, res);
  req.readBody = nullptr;
  // A body the handler left unread would be taken for the next request: the answer goes, then
  // the rest is drained and the connection closed, as for a refusal.
  const bool unread = streamed && !streamed->Done();
  if (streamed) {
    std::lock_guard lock(mu_);
    --streaming_;
  }
  if (unread) req.keepAlive = false;
  const bool sent = writeAnswer(fd, req, res);
  if (res.finished) std::exchange(res.finished, nullptr)();
  req.clientGone = nullptr;
  trackActive(fd, false);
  if (unread && sent && !res.stream) {
    shutdown(fd, SHUT_WR);
    return giveBack(fd, {}, true);
  }
  if (sent && req.keepAlive && !res.stream) {
    return giveBack(fd, streamed ? streamed->TakeLeftover() : std::move(job.leftover));
  }
  shutdown(fd, SHUT_RDWR);
  close(fd);
}

}  // namespace orvane
