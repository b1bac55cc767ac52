// How a scan reports while it runs. The engine decides what to report and when; the application
// decides how its listeners hear of it (the page's events, a terminal's lines).
#pragma once

#include <memory>
#include <string>

#include "base/cancel_scope.h"
#include "scan/records.h"

namespace orvane {

class ExclusionRules;

/// Receives the reports of one scan, on the scan's reporting thread (ticks) and on the thread
/// that runs the scan (the end). Calls never overlap, and they arrive in the order listed here.
class ScanObserver {
 public:
  virtual ~ScanObserver() = default;
  /// A tick of a running scan, every 200 ms.
  virtual void Progress(const ScanProgress& progress) = 0;
  /// The root's live listing, as its JSON record, after a tick's Progress. Only a listing that
  /// differs from the last one reported comes, and a large one at most once a second.
  virtual void Listing(std::string listingJson) = 0;
  /// The end of a scan that was not cancelled: the final progress and the root's final listing.
  /// By then the root counts as scanned. A cancelled scan never reports its end.
  virtual void Done(const ScanProgress& final, std::string listingJson) = 0;
};

/// Where a scan reports, and the lifetime whose end cancels it. Without an observer the reports
/// are dropped.
struct ScanContext {
  std::shared_ptr<ScanObserver> observer;
  std::shared_ptr<CancelScope> life = CancelScope::Make();
  /// What the scan lists but never opens nor counts (exclusions.h); null leaves nothing out.
  std::shared_ptr<const ExclusionRules> exclusions;
};

}  // namespace orvane
