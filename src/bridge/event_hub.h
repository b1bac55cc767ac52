// Fans the backend's events out to the page's event streams (Server-Sent Events).
//
// Emit runs on the scan's own threads, so it must never wait for a browser: it only appends the
// encoded event to each listener's queue under one short lock. Each listener's stream drains its
// queue on the server's thread for that connection. A listener that falls too far behind (its
// queue outgrows the bound) or whose connection is gone is dropped; the page's EventSource then
// connects again by itself. One lock around the whole fan-out keeps the order of every emitter's
// events, and gives every listener the same order.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

/// The Server-Sent Events frame of one event: "event: NAME\ndata: ARGS\n\n". Line breaks in
/// the name are dropped; every line of the data gets its own "data:" field.
std::string SseFrame(std::string_view name, std::string_view argsJson);

class EventHub {
 public:
  struct Limits {
    /// Bytes that may wait for one listener. A single event larger than this still goes to a
    /// listener that has nothing waiting, so one big listing never locks a listener out.
    size_t maxQueuedBytes = 64u << 20;
    size_t maxQueuedEvents = 4096;
    /// Listeners at once. At the limit, listeners whose client has gone make room; when none
    /// has, the newcomer is refused: replacing a live one would let any client that gets
    /// through knock the page's own stream off.
    size_t maxListeners = 8;
  };

  class Listener {
   public:
    /// Waits up to `timeout` for queued frames; answers them (empty on time-out). Sets
    /// `open` false once the listener was dropped or the hub closed.
    std::vector<std::shared_ptr<const std::string>> Wait(std::chrono::milliseconds timeout,
                                                         bool& open);

   private:
    friend class EventHub;
    std::mutex mu;
    std::condition_variable cv;
    std::deque<std::shared_ptr<const std::string>> queue;
    size_t queuedBytes = 0;
    bool closed = false;
    std::function<bool()> gone;
  };

  EventHub() = default;
  explicit EventHub(Limits limits) : limits_(limits) {}

  /// Queues the event for every listener; never blocks on a connection.
  void Emit(std::string_view name, std::string_view argsJson);

  /// A new listener, or null when the hub is closed or full. `gone` tells whether the
  /// listener's client has left (asked only under the hub's lock, and never after its
  /// Unsubscribe).
  std::shared_ptr<Listener> Subscribe(std::function<bool()> gone = {});
  /// Drops a listener (its connection ended).
  void Unsubscribe(const std::shared_ptr<Listener>& listener);
  /// Ends every listener and refuses new ones (the server is stopping).
  void Close();

  size_t ListenerCount() const;

 private:
  static void closeListener(Listener& l);

  Limits limits_;
  mutable std::mutex mu_;
  std::vector<std::shared_ptr<Listener>> listeners_;
  bool closed_ = false;
};

}  // namespace orvane
