// Test clients for the bridge: calls over POST /call and an event-stream reader, both real
// HTTP through cpp-httplib against a server on 127.0.0.1.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/json_text.h"

namespace orvane::testing {

/// One call's answer: the parsed body, and the HTTP status.
struct CallReply {
  int status = 0;
  nlohmann::json body;
  bool isResult() const { return body.is_object() && body.contains("result"); }
  bool isError() const { return body.is_object() && body.contains("error"); }
  const nlohmann::json& result() const { return body.at("result"); }
  std::string error() const { return body.at("error").get<std::string>(); }
};

class BridgeClient {
 public:
  BridgeClient(int port, std::string token) : port_(port), token_(std::move(token)) {}

  httplib::Headers Auth() const { return {{"Authorization", "Bearer " + token_}}; }

  /// POST /call with `name` and the JSON text of the argument list.
  CallReply Call(const std::string& name, const std::string& argsJson = "[]") const {
    std::string body = "{\"name\":";
    AppendJsonString(body, name);
    body += ",\"args\":" + argsJson + "}";
    return Post(body, Auth());
  }

  CallReply Post(const std::string& body, const httplib::Headers& headers) const {
    httplib::Client client("127.0.0.1", port_);
    auto res = client.Post("/call", headers, body, "application/json");
    CallReply reply;
    if (!res) return reply;
    reply.status = res->status;
    if (res->status == 200) reply.body = ParseJson(res->body);
    return reply;
  }

  int port() const { return port_; }
  const std::string& token() const { return token_; }

 private:
  int port_;
  std::string token_;
};

struct SseEvent {
  std::string name;
  nlohmann::json args;  // the argument array
};

/// Reads GET /events on a thread of its own and queues the events it parses.
class EventReader {
 public:
  EventReader(int port, const std::string& token) : client_("127.0.0.1", port) {
    client_.set_read_timeout(std::chrono::seconds(120));
    thread_ = std::thread([this, token] {
      httplib::Headers headers = {{"Authorization", "Bearer " + token}};
      auto res = client_.Get("/events", headers, [this](const char* data, size_t len) {
        feed(std::string_view(data, len));
        return !stopping_;
      });
      std::lock_guard lock(mu_);
      ended_ = true;
      status_ = res ? res->status : 0;
      cv_.notify_all();
    });
  }
  ~EventReader() {
    stopping_ = true;
    client_.stop();
    thread_.join();
  }

  /// Waits for the stream's first bytes: from then on the server has this listener.
  bool AwaitConnected(std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, limit, [&] { return connected_ || ended_; }) && connected_;
  }

  /// The next event, or nothing when none arrives within `limit` (a broken run) or the stream
  /// ended.
  std::optional<SseEvent> Next(std::chrono::seconds limit = std::chrono::seconds(60)) {
    std::unique_lock lock(mu_);
    if (!cv_.wait_for(lock, limit, [&] { return !events_.empty() || ended_; })) return {};
    if (events_.empty()) return {};
    SseEvent e = std::move(events_.front());
    events_.pop_front();
    return e;
  }

  /// Reads events until one named `name` arrives; answers every event read, that one last.
  std::vector<SseEvent> ReadUntil(const std::string& name,
                                  std::chrono::seconds limit = std::chrono::seconds(60)) {
    std::vector<SseEvent> out;
    while (auto e = Next(limit)) {
      out.push_back(std::move(*e));
      if (out.back().name == name) break;
    }
    return out;
  }

  bool Ended(std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, limit, [&] { return ended_; });
  }
  int status() {
    std::lock_guard lock(mu_);
    return status_;
  }
  /// Everything received as text, comments included.
  std::string raw() {
    std::lock_guard lock(mu_);
    return raw_;
  }

 private:
  void feed(std::string_view data) {
    std::lock_guard lock(mu_);
    connected_ = true;
    raw_.append(data);
    buffer_.append(data);
    size_t end;
    while ((end = buffer_.find("\n\n")) != std::string::npos) {
      std::string frame = buffer_.substr(0, end);
      buffer_.erase(0, end + 2);
      SseEvent e;
      std::string dataText;
      bool any = false;
      size_t pos = 0;
      while (pos <= frame.size()) {
        size_t nl = frame.find('\n', pos);
        std::string line = frame.substr(pos, nl == std::string::npos ? nl : nl - pos);
        pos = nl == std::string::npos ? frame.size() + 1 : nl + 1;
        if (line.rfind("event: ", 0) == 0) {
          e.name = line.substr(7);
          any = true;
        } else if (line.rfind("data: ", 0) == 0) {
          if (!dataText.empty()) dataText += '\n';
          dataText += line.substr(6);
        }
      }
      if (!any) continue;  // a comment (keep-alive)
      e.args = ParseJson(dataText);
      events_.push_back(std::move(e));
    }
    cv_.notify_all();
  }

  httplib::Client client_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<SseEvent> events_;
  std::string buffer_;
  std::string raw_;
  bool connected_ = false;
  bool ended_ = false;
  int status_ = 0;
};

}  // namespace orvane::testing
