/*
 * Checks the event hub without a server or sockets: how an event becomes a text frame, and how
 * frames queue up for each listener. Emit adds to the queues and Wait takes from them, reporting
 * through `open` whether the listener is still subscribed. Most tests use a wait of zero and small
 * limits, so dropping and refusing happen at a known event and not after a delay.
 */
#include "bridge/event_hub.h"

#include <gtest/gtest.h>

#include <thread>

namespace orvane {
namespace {

using std::chrono::milliseconds;

// Takes what is queued without blocking. `open` is an output: Wait overwrites whatever the caller
// put there.
std::vector<std::string> drain(EventHub::Listener& l, bool& open) {
  std::vector<std::string> out;
  for (auto& f : l.Wait(milliseconds(0), open)) out.push_back(*f);
  return out;
}

TEST(SseFrame, OneFieldPerLine) {
  EXPECT_EQ(SseFrame("scan:progress", "[1]"), "event: scan:progress\ndata: [1]\n\n");
  // A line break inside the data must not end the field early, nor one in the name add a field.
  EXPECT_EQ(SseFrame("a\nb", "[1,\n2]"), "event: ab\ndata: [1,\ndata: 2]\n\n");
  // \r\n counts as one break, and the empty rest after it still gets a data line.
  EXPECT_EQ(SseFrame("x", "[\"a\"]\r\n"), "event: x\ndata: [\"a\"]\ndata: \n\n");
}

TEST(EventHub, EveryListenerGetsEveryEventInOrder) {
  EventHub hub;
  auto a = hub.Subscribe();
  auto b = hub.Subscribe();
  std::thread emitter([&] {
    for (int i = 0; i < 100; ++i) hub.Emit("n", "[" + std::to_string(i) + "]");
  });
  emitter.join();
  for (auto& l : {a, b}) {
    bool open = false;
    auto frames = drain(*l, open);
    EXPECT_TRUE(open);
    ASSERT_EQ(frames.size(), 100u);
    for (int i = 0; i < 100; ++i)
      EXPECT_EQ(frames[i], SseFrame("n", "[" + std::to_string(i) + "]"));
  }
}

TEST(EventHub, AListenerThatFallsBehindIsDroppedAndOthersGoOn) {
  EventHub hub({.maxQueuedBytes = 1000, .maxQueuedEvents = 5, .maxListeners = 8});
  auto slow = hub.Subscribe();
  auto fast = hub.Subscribe();
  bool open = false;
  for (int i = 0; i < 20; ++i) {
    // A frame here is 20 bytes, so 20 events stay under the byte bound; it is the limit of 5
    // events that drops the slow listener.
    hub.Emit("n", "[0]");  // never waits for the slow one
    EXPECT_EQ(drain(*fast, open).size(), 1u);
    EXPECT_TRUE(open);
  }
  EXPECT_EQ(hub.ListenerCount(), 1u);
  auto frames = slow->Wait(milliseconds(0), open);
  EXPECT_FALSE(open);
  // Being dropped also discards what was queued.
  EXPECT_TRUE(frames.empty());
}

TEST(EventHub, OneLargeEventStillReachesAListenerThatKeepsUp) {
  EventHub hub({.maxQueuedBytes = 100, .maxQueuedEvents = 10, .maxListeners = 8});
  auto l = hub.Subscribe();
  std::string big = "[\"" + std::string(1000, 'x') + "\"]";
  // Larger than the whole byte bound, but let through because nothing else is waiting.
  hub.Emit("big", big);
  bool open = false;
  EXPECT_EQ(drain(*l, open).size(), 1u);
  EXPECT_TRUE(open);
  hub.Emit("big", big);
  hub.Emit("big", big);  // two waiting: over the bound
  drain(*l, open);
  EXPECT_FALSE(open);
}

TEST(EventHub, AtTheLimitANewcomerIsRefusedAndNoLiveListenerIsDropped) {
  EventHub hub({.maxQueuedBytes = 1000, .maxQueuedEvents = 10, .maxListeners = 2});
  auto first = hub.Subscribe();
  auto second = hub.Subscribe();
  EXPECT_EQ(hub.Subscribe(), nullptr);
  EXPECT_EQ(hub.ListenerCount(), 2u);
  for (auto* l : {&first, &second}) {
    bool open = false;
    (*l)->Wait(milliseconds(0), open);
    EXPECT_TRUE(open);
  }
}

TEST(EventHub, ListenersWhoseClientHasGoneMakeRoom) {
  EventHub hub({.maxQueuedBytes = 1000, .maxQueuedEvents = 10, .maxListeners = 2});
  bool firstGone = false;
  // The hub can ask this callback whether the client has left. `firstGone` is captured by
  // reference, so the test can change the answer later.
  auto first = hub.Subscribe([&] { return firstGone; });
  auto second = hub.Subscribe([] { return false; });
  // Full, and nobody has gone yet.
  EXPECT_EQ(hub.Subscribe(), nullptr);
  firstGone = true;
  auto third = hub.Subscribe();
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(hub.ListenerCount(), 2u);
  bool open = true;
  first->Wait(milliseconds(0), open);
  EXPECT_FALSE(open);
  second->Wait(milliseconds(0), open);
  EXPECT_TRUE(open);
}

TEST(EventHub, CloseWakesWaitersAndRefusesNewListeners) {
  EventHub hub;
  auto l = hub.Subscribe();
  bool open = true;
  // Whether Close comes before or during the wait, it must return at once; otherwise the join
  // hangs for an hour.
  std::thread waiter([&] { l->Wait(std::chrono::hours(1), open); });
  hub.Close();
  waiter.join();
  EXPECT_FALSE(open);
  EXPECT_EQ(hub.Subscribe(), nullptr);
}

TEST(EventHub, UnsubscribedListenersGetNothingMore) {
  EventHub hub;
  auto l = hub.Subscribe();
  hub.Unsubscribe(l);
  hub.Emit("n", "[]");
  EXPECT_EQ(hub.ListenerCount(), 0u);
  bool open = true;
  // The listener object outlives its subscription, and waiting on it must still be possible.
  EXPECT_TRUE(l->Wait(milliseconds(0), open).empty());
  EXPECT_FALSE(open);
}

}  // namespace
}  // namespace orvane
