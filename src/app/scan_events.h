// A scan's reports as the page hears them: "scan:progress" and "scan:contents" events.
#pragma once

#include <string>

#include "base/page_host.h"
#include "scan/scan_observer.h"

namespace orvane {

/// Emits each report of a scan through `host`: a tick as "scan:progress" [progress], a live
/// listing as "scan:contents" [listing], the end as the pair of both.
class ScanEvents : public ScanObserver {
 public:
  explicit ScanEvents(HostContext host) : host_(std::move(host)) {}
  void Progress(const ScanProgress& progress) override;
  void Listing(std::string listingJson) override;
  void Done(const ScanProgress& final, std::string listingJson) override;

 private:
  HostContext host_;
};

/// The context of a scan whose reports reach the page through `host`, ended with its life.
ScanContext ScanContextFor(const HostContext& host);

}  // namespace orvane
