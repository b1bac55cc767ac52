#include "bridge/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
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

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecode(std::string_view s, bool plusIsSpace) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hexValue(s[i + 1]);
      int lo = hexValue(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += plusIsSpace && s[i] == '+' ? ' ' : s[i];
  }
  return out;
}

bool isTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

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

/// Parses a request head (without its blank line). Answers 0, or the status to refuse with.
int parseHead(std::string_view head, ServerRequest& req) {
  size_t eol = head.find("\r\n");
  std::string_view line = head.substr(0, eol);
  head = eol == std::string_view::npos ? std::string_view() : head.substr(eol + 2);
  size_t sp1 = line.find(' ');
  size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) {
    return 400;
  }
  std::string_view method = line.substr(0, sp1);
  std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  std::string_view version = line.substr(sp2 + 1);
  if (method.empty() ||
      !std::all_of(method.begin(), method.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
    return 400;
  }
  if (target.empty() || target.front() != '/') return 400;
  if (version == "HTTP/1.1") {
    req.keepAlive = true;
  } else if (version == "HTTP/1.0") {
    req.keepAlive = false;
  } else {
    return 400;
  }
  req.method = method;
  req.target = target;
  size_t q = target.find('?');
  req.path = percentDecode(target.substr(0, q), false);
  if (req.path.find('\0') != std::string::npos) return 400;
  req.query = q == std::string_view::npos ? std::string() : std::string(target.substr(q + 1));

  while (!head.empty()) {
    eol = head.find("\r\n");
    line = head.substr(0, eol);
    head = eol == std::string_view::npos ? std::string_view() : head.substr(eol + 2);
    // Folded lines are obsolete, and a second reader could join them differently.
    if (line.empty() || line.front() == ' ' || line.front() == '\t') return 400;
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return 400;
    std::string_view name = line.substr(0, colon);
    if (!std::all_of(name.begin(), name.end(), isTokenChar)) return 400;
    std::string_view value = trim(line.substr(colon + 1));
    if (value.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos) return 400;
    req.headers.emplace_back(AsciiLowerCase(name), std::string(value));
  }
  for (const auto& [name, value] : req.headers) {
    if (name != "connection") continue;
    std::string v = AsciiLowerCase(value);
    if (v.find("close") != std::string::npos) req.keepAlive = false;
    if (v.find("keep-alive") != std::string::npos && version == "HTTP/1.0") req.keepAlive = true;
  }
  return 0;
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

/// Reads an admitted request's body from a blocking socket, behind what was already read.
class BodyReader {
 public:
  BodyReader(int fd, std::string buffer, size_t maxBody)
      : fd_(fd), buffer_(std::move(buffer)), maxBody_(maxBody) {}

  /// Answers 0, or the status to refuse with (the connection then closes).
  int Read(const ServerRequest& req, std::string& body) {
    size_t encodings = req.HeaderCount("transfer-encoding");
    size_t lengths = req.HeaderCount("content-length");
    if (encodings > 0) {
      if (encodings > 1 || lengths > 0) return 400;
      if (AsciiLowerCase(*req.Header("transfer-encoding")) != "chunked") return 501;
      return readChunked(body);
    }
    if (lengths == 0) return 0;
    if (lengths > 1) return 400;
    std::string_view text = *req.Header("content-length");
    size_t length = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return 400;
    if (length > maxBody_) return 413;
    if (!fill(length)) return 408;
    body = buffer_.substr(0, length);
    buffer_.erase(0, length);
    return 0;
  }

  /// For a streamed body: checks its framing and length before the handler runs. Answers 0, or
  /// the status to refuse with.
  int CheckStreamed(const ServerRequest& req, uint64_t maxBody, uint64_t& length) {
    if (req.HeaderCount("transfer-encoding") > 0) return 411;
    size_t lengths = req.HeaderCount("content-length");
    if (lengths == 0) return 411;
    if (lengths > 1) return 400;
    std::string_view text = *req.Header("content-length");
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
    if (text.empty() || ec == std::errc::result_out_of_range) return text.empty() ? 400 : 413;
    if (ec != std::errc() || end != text.data() + text.size()) return 400;
    if (length > maxBody) return 413;
    remaining_ = length;
    return 0;
  }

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

  /// Whether a streamed body was read to its end, so the connection can serve another request.
  bool StreamDone() const { return remaining_ == 0; }

  std::string TakeLeftover() { return std::move(buffer_); }

 private:
  bool fill(size_t bytes) {
    char chunk[16384];
    while (buffer_.size() < bytes) {
      ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
    return true;
  }

  /// One line of the chunked framing, without its line end.
  int readLine(std::string& line) {
    constexpr size_t kMaxLine = 4096;
    size_t eol;
    while ((eol = buffer_.find("\r\n")) == std::string::npos) {
      if (buffer_.size() > kMaxLine) return 400;
      if (!fill(buffer_.size() + 1)) return 408;
    }
    if (eol > kMaxLine) return 400;
    line = buffer_.substr(0, eol);
    buffer_.erase(0, eol + 2);
    return 0;
  }

  int readChunked(std::string& body) {
    std::string line;
    while (true) {
      if (int bad = readLine(line)) return bad;
      std::string_view size = trim(std::string_view(line).substr(0, line.find(';')));
      size_t n = 0;
      auto [end, ec] = std::from_chars(size.data(), size.data() + size.size(), n, 16);
      if (size.empty() || ec != std::errc() || end != size.data() + size.size()) {
        return ec == std::errc::result_out_of_range ? 413 : 400;
      }
      if (n == 0) break;
      // Refused before it is read: the limit holds for the whole body, however it is cut.
      if (n > maxBody_ - body.size()) return 413;
      if (!fill(n + 2)) return 408;
      if (buffer_.compare(n, 2, "\r\n") != 0) return 400;
      body.append(buffer_, 0, n);
      buffer_.erase(0, n + 2);
    }
    // Trailer fields, up to the blank line; none of them is used.
    size_t trailerBytes = 0;
    do {
      if (int bad = readLine(line)) return bad;
      trailerBytes += line.size();
      if (trailerBytes > 16384) return 431;
    } while (!line.empty());
    return 0;
  }

  int fd_;
  std::string buffer_;
  size_t maxBody_;
  uint64_t remaining_ = 0;
};

}  // namespace

std::optional<std::string_view> ServerRequest::Header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (n == name) return std::string_view(v);
  }
  return std::nullopt;
}

size_t ServerRequest::HeaderCount(std::string_view name) const {
  return static_cast<size_t>(std::count_if(headers.begin(), headers.end(),
                                           [&](const auto& h) { return h.first == name; }));
}

std::optional<std::string> ServerRequest::Param(std::string_view name) const {
  std::string_view rest = query;
  while (!rest.empty()) {
    size_t amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    size_t eq = pair.find('=');
    if (percentDecode(pair.substr(0, eq), true) != name) continue;
    return eq == std::string_view::npos ? std::string() : percentDecode(pair.substr(eq + 1), true);
  }
  return std::nullopt;
}

struct HttpServer::Conn {
  int fd = -1;
  std::string buffer;
  Clock::time_point deadline;
  /// A kept-alive connection that has not sent a byte of its next request.
  bool idle = false;
  /// Refused: what the client still sends is read and dropped until it stops or time is up.
  bool draining = false;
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

void HttpServer::loop() {
  std::vector<Conn> conns;
  std::vector<pollfd> fds;

  auto closeConn = [](Conn& c) {
    close(c.fd);
    c.fd = -1;
  };
  auto refuse = [&](Conn& c, int status) {
    std::string answer = refusal(status);
    (void)send(c.fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    shutdown(c.fd, SHUT_WR);
    c.draining = true;
    c.buffer.clear();
    c.deadline = Clock::now() + options_.headDeadline;
  };
  // Looks for a complete head in what the connection sent; hands an admitted request to the
  // workers.
  auto tryHead = [&](Conn& c) {
    size_t start = 0;
    while (c.buffer.compare(start, 2, "\r\n") == 0) start += 2;  // blank lines before a request
    size_t end = c.buffer.find("\r\n\r\n", start);
    if (end == std::string::npos) {
      if (c.buffer.size() - start > options_.maxHeadBytes) refuse(c, 431);
      return;
    }
    if (end - start > options_.maxHeadBytes) return refuse(c, 431);
    Job job;
    if (int bad = parseHead(std::string_view(c.buffer).substr(start, end - start), job.request)) {
      return refuse(c, bad);
    }
    Admission admission = admit_(job.request);
    if (admission.refuseStatus) return refuse(c, admission.refuseStatus);
    job.admission = admission;
    job.fd = c.fd;
    job.leftover = c.buffer.substr(end + 4);
    c.fd = -1;
    setBlocking(job.fd, true);
    {
      std::lock_guard lock(mu_);
      jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
  };
  auto addConn = [&](int fd, std::string buffer, bool kept) {
    if (conns.size() >= options_.maxPending) {
      // The longest waiting is the likeliest to be a client that never finishes.
      auto oldest = std::min_element(conns.begin(), conns.end(), [](const Conn& a, const Conn& b) {
        return a.deadline < b.deadline;
      });
      closeConn(*oldest);
      conns.erase(oldest);
    }
    Conn c;
    c.fd = fd;
    c.idle = kept && buffer.empty();
    c.buffer = std::move(buffer);
    c.deadline = Clock::now() + (c.idle ? options_.keepAliveIdle : options_.headDeadline);
    conns.push_back(std::move(c));
    tryHead(conns.back());
  };

  while (true) {
    std::vector<Returned> returned;
    {
      std::lock_guard lock(mu_);
      if (stopping_) break;
      returned.swap(returned_);
    }
    for (auto& r : returned) {
      setBlocking(r.fd, false);
      if (r.drain) {
        Conn c;
        c.fd = r.fd;
        c.draining = true;
        c.deadline = Clock::now() + options_.headDeadline;
        conns.push_back(std::move(c));
      } else {
        addConn(r.fd, std::move(r.leftover), true);
      }
    }
    std::erase_if(conns, [](const Conn& c) { return c.fd < 0; });

    auto now = Clock::now();
    auto wait = std::chrono::milliseconds(60000);
    for (const auto& c : conns) {
      wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(c.deadline - now));
    }
    fds.clear();
    fds.push_back({wake_[0], POLLIN, 0});
    fds.push_back({listenFd_, POLLIN, 0});
    for (const auto& c : conns) fds.push_back({c.fd, POLLIN, 0});
    int ready = poll(fds.data(), fds.size(), static_cast<int>(std::max<int64_t>(0, wait.count())));
    if (ready < 0 && errno != EINTR) break;

    if (fds[0].revents) {
      char drain[64];
      while (read(wake_[0], drain, sizeof drain) > 0) {
      }
    }
    // Connections first (accepting may drop the oldest of them, which moves the others).
    char chunk[4096];
    for (size_t i = 0; i < conns.size(); ++i) {
      Conn& c = conns[i];
      if (!fds[i + 2].revents) continue;
      while (c.fd >= 0) {
        ssize_t n = recv(c.fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n <= 0) {
          closeConn(c);
          break;
        }
        if (c.draining) {
          c.drained += static_cast<size_t>(n);
          if (c.drained > kMaxDrainBytes) closeConn(c);
          continue;
        }
        if (c.idle) {
          c.idle = false;
          c.deadline = Clock::now() + options_.headDeadline;
        }
        c.buffer.append(chunk, static_cast<size_t>(n));
        tryHead(c);
        if (c.fd < 0 || c.draining) break;
      }
    }
    now = Clock::now();
    for (auto& c : conns) {
      if (c.fd >= 0 && now >= c.deadline) closeConn(c);
    }
    std::erase_if(conns, [](const Conn& c) { return c.fd < 0; });

    if (fds[1].revents) {
      while (true) {
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
          if (errno == EINTR || errno == ECONNABORTED) continue;
          if ((errno == EMFILE || errno == ENFILE) && !conns.empty()) {
            // Out of descriptors: make room by dropping the longest waiting connection.
            auto oldest = std::min_element(
                conns.begin(), conns.end(),
                [](const Conn& a, const Conn& b) { return a.deadline < b.deadline; });
            closeConn(*oldest);
            conns.erase(oldest);
            continue;
          }
          break;
        }
        int yes = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        addConn(fd, std::string(), false);
      }
    }
  }
  for (auto& c : conns) {
    if (c.fd >= 0) close(c.fd);
  }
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
  int fd = job.fd;
  ServerRequest& req = job.request;
  setTimeouts(fd, options_.ioTimeout);
  ServerResponse res;
  auto finish = [&](bool keep, std::string leftover) {
    if (res.finished) std::exchange(res.finished, nullptr)();
    req.clientGone = nullptr;
    trackActive(fd, false);
    if (keep) {
      giveBack(fd, std::move(leftover));
    } else {
      shutdown(fd, SHUT_RDWR);
      close(fd);
    }
  };

  if (req.Header("expect") && AsciiLowerCase(*req.Header("expect")) == "100-continue" &&
      job.leftover.empty() && (req.Header("content-length") || req.Header("transfer-encoding"))) {
    sendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n");
  }
  BodyReader reader(fd, std::move(job.leftover), options_.maxBodyBytes);
  int bad = job.admission.streamBody
                ? reader.CheckStreamed(req, job.admission.maxStreamedBodyBytes, req.bodyLength)
                : reader.Read(req, req.body);
  if (bad) {
    // The client may still be sending the rest; the head reader drops it, so the answer is
    // not lost to a reset.
    sendAll(fd, refusal(bad));
    shutdown(fd, SHUT_WR);
    trackActive(fd, false);
    return giveBack(fd, {}, true);
  }

  req.clientGone = [fd] {
    char c;
    ssize_t n = recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
  };
  if (job.admission.streamBody) {
    req.readBody = [&reader](const std::function<bool(std::string_view)>& sink) {
      return reader.Stream(sink);
    };
  }
  handler_(req, res);
  req.readBody = nullptr;
  // A body the handler left unread would be taken for the next request: the answer goes, then
  // the rest is drained and the connection closed, as for a refusal.
  bool unread = !reader.StreamDone();
  if (unread) req.keepAlive = false;

  std::string head = statusHead(res.status);
  if (!res.contentType.empty()) head += "Content-Type: " + res.contentType + "\r\n";
  for (const auto& [name, value] : res.headers) head += name + ": " + value + "\r\n";
  bool headOnly = req.method == "HEAD";
  if (res.stream) {
    head += "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    if (!sendAll(fd, head)) return finish(false, {});
    if (headOnly) return finish(false, {});
    res.stream([fd](std::string_view data) {
      if (data.empty()) return true;
      char size[20];
      auto [end, ec] = std::to_chars(size, size + sizeof size - 2, data.size(), 16);
      *end++ = '\r';
      *end++ = '\n';
      return sendAll(fd, std::string_view(size, static_cast<size_t>(end - size))) &&
             sendAll(fd, data) && sendAll(fd, "\r\n");
    });
    sendAll(fd, "0\r\n\r\n");
    return finish(false, {});
  }
  head += "Content-Length: " + std::to_string(res.body.size()) + "\r\n";
  head += req.keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  bool sent = sendAll(fd, head) && (headOnly || sendAll(fd, res.body));
  if (unread && sent) {
    if (res.finished) std::exchange(res.finished, nullptr)();
    req.clientGone = nullptr;
    shutdown(fd, SHUT_WR);
    trackActive(fd, false);
    return giveBack(fd, {}, true);
  }
  finish(sent && req.keepAlive, reader.TakeLeftover());
}

}  // namespace orvane
