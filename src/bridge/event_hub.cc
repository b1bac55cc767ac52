/*
 * Encodes an event once and queues that one immutable frame, shared by pointer, on each listener
 * that has room. `mu_` guards the listener list, and a listener's own `mu` guards its queue. Where
 * both are held, `mu_` is taken first. `Wait` takes only the listener's lock, so a sleeping stream
 * never holds up `Emit`.
 */
#include "bridge/event_hub.h"

#include <algorithm>

namespace orvane {

std::string SseFrame(std::string_view name, std::string_view argsJson) {
  std::string frame;
  frame.reserve(name.size() + argsJson.size() + 20);
  frame += "event: ";
  for (char c : name) {
    if (c != '\n' && c != '\r') frame += c;
  }
  frame += "\ndata: ";
  for (char c : argsJson) {
    // A CR also ends a line in an event stream, so it is dropped: "a\r\nb" becomes "data: a\ndata:
    // b".
    if (c == '\r') continue;
    frame += c;
    if (c == '\n') frame += "data: ";
  }
  frame += "\n\n";
  return frame;
}

std::vector<std::shared_ptr<const std::string>> EventHub::Listener::Wait(
    std::chrono::milliseconds timeout, bool& open) {
  std::unique_lock lock(mu);
  cv.wait_for(lock, timeout, [&] { return closed || !queue.empty(); });
  std::vector<std::shared_ptr<const std::string>> frames(queue.begin(), queue.end());
  queue.clear();
  queuedBytes = 0;
  // Frames already queued before a drop are still handed out; the stream ends after them.
  open = !closed;
  return frames;
}

void EventHub::closeListener(Listener& l) {
  {
    std::lock_guard lock(l.mu);
    l.closed = true;
    l.queue.clear();
    l.queuedBytes = 0;
  }
  l.cv.notify_all();
}

void EventHub::Emit(std::string_view name, std::string_view argsJson) {
  auto frame = std::make_shared<const std::string>(SseFrame(name, argsJson));
  std::lock_guard lock(mu_);
  for (auto it = listeners_.begin(); it != listeners_.end();) {
    Listener& l = **it;
    bool overflow = false;
    {
      std::lock_guard llock(l.mu);
      // The byte bound applies only behind waiting frames: with a bound of 64 MiB, an 80 MiB frame
      // enters an empty queue, and the next event then drops the listener.
      if (!l.queue.empty() && (l.queue.size() >= limits_.maxQueuedEvents ||
                               l.queuedBytes + frame->size() > limits_.maxQueuedBytes)) {
        overflow = true;
      } else {
        l.queue.push_back(frame);
        l.queuedBytes += frame->size();
      }
    }
    // Done after `llock` is released, since `closeListener` locks the same non-recursive mutex.
    if (overflow) {
      closeListener(l);
      it = listeners_.erase(it);
    } else {
      l.cv.notify_one();
      ++it;
    }
  }
}

std::shared_ptr<EventHub::Listener> EventHub::Subscribe(std::function<bool()> gone) {
  std::lock_guard lock(mu_);
  if (closed_) return nullptr;
  if (listeners_.size() >= limits_.maxListeners) {
    // Clients are probed only at the limit; a listener without a `gone` callback is never removed
    // here.
    std::erase_if(listeners_, [](const std::shared_ptr<Listener>& l) {
      if (!l->gone || !l->gone()) return false;
      closeListener(*l);
      return true;
    });
    if (listeners_.size() >= limits_.maxListeners) return nullptr;
  }
  auto listener = std::make_shared<Listener>();
  listener->gone = std::move(gone);
  listeners_.push_back(listener);
  return listener;
}

void EventHub::Unsubscribe(const std::shared_ptr<Listener>& listener) {
  std::lock_guard lock(mu_);
  // Finds nothing when `Emit` or `Close` has already dropped the listener; closing it again
  // changes nothing.
  std::erase(listeners_, listener);
  closeListener(*listener);
}

void EventHub::Close() {
  std::lock_guard lock(mu_);
  closed_ = true;
  for (auto& l : listeners_) closeListener(*l);
  listeners_.clear();
}

size_t EventHub::ListenerCount() const {
  std::lock_guard lock(mu_);
  return listeners_.size();
}

}  // namespace orvane
