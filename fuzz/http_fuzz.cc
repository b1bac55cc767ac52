// The bridge's HTTP parsing on any bytes, as a connection sends them: the head found, parsed,
// and its body decoded, whole and in two pieces cut where the first byte says.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bridge/http_parse.h"

namespace {

void parse(std::string_view received, size_t cut) {
  orvane::HeadFinder finder(4096);
  auto state = finder.Look(received.substr(0, cut));
  if (state == orvane::HeadFinder::State::kNotYet) state = finder.Look(received);
  if (state != orvane::HeadFinder::State::kFound) return;
  orvane::RequestHead head;
  if (orvane::ParseRequestHead(received.substr(finder.begin(), finder.end() - finder.begin()),
                               head) != 0) {
    return;
  }
  (void)orvane::QueryParam(head.query, "name");
  uint64_t length;
  (void)orvane::CheckStreamedLength(head, 1u << 20, length);
  orvane::BodyDecoder body;
  if (body.Begin(head, 1u << 16) != 0) return;
  std::string_view rest = received.substr(finder.end() + 4);
  const size_t half = rest.size() / 2;
  const size_t used = body.Feed(rest.substr(0, half));
  if (used == half && !body.done() && !body.status()) body.Feed(rest.substr(half));
  (void)body.TakeBody();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view received(reinterpret_cast<const char*>(data) + 1, size - 1);
  parse(received, received.empty() ? 0 : data[0] % received.size());
  (void)orvane::PercentDecode(received, true);
  return 0;
}
