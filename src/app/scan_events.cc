#include "app/scan_events.h"

#include <memory>

namespace orvane {
namespace {

// An event's argument list around one JSON value. A root's listing can be hundreds of megabytes,
// so the text is wrapped where it lies rather than copied into a new string.
std::string argumentList(std::string json) {
  json.insert(json.begin(), '[');
  json += ']';
  return json;
}

}  // namespace

void ScanEvents::Progress(const ScanProgress& progress) {
  host_.Emit("scan:progress", argumentList(ToJson(progress)));
}

void ScanEvents::Listing(std::string listingJson) {
  host_.Emit("scan:contents", argumentList(std::move(listingJson)));
}

void ScanEvents::Done(const ScanProgress& final, std::string listingJson) {
  Progress(final);
  Listing(std::move(listingJson));
}

ScanContext ScanContextFor(const HostContext& host) {
  return ScanContext{std::make_shared<ScanEvents>(host), host.life};
}

}  // namespace orvane
