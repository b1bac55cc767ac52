// Real folders in temporary directories, and an observer that records what a scan reports.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/json_text.h"
#include "scan/scan_observer.h"
#include "support/du.h"
#include "support/temp_dir.h"

namespace orvane::testing {

inline void MakeDir(const std::string& path) { ::mkdir(path.c_str(), 0755); }

/// Writes `bytes` bytes of data (so the file gets real blocks).
inline void WriteFile(const std::string& path, size_t bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string data(bytes, 'x');
  if (bytes && ::write(fd, data.data(), data.size()) < 0) {
  }
  ::close(fd);
}

/// The size the scan must count for one entry: its 512-byte blocks (none for an empty sparse
/// file).
inline uint64_t DiskUsage(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return uint64_t(st.st_blocks) * 512;
}

inline int64_t ModTime(const std::string& path) {
  struct stat st;
  ::lstat(path.c_str(), &st);
  return st.st_mtime;
}

struct Event {
  std::string name;
  nlohmann::json args;
};

/// An observer that keeps every report as the event the page would get ("scan:progress" with
/// the progress, "scan:contents" with the listing; the end as the pair of both) and lets a test
/// wait for one.
class RecordingObserver : public ScanObserver {
 public:
  void Progress(const ScanProgress& progress) override {
    record("scan:progress", ToJson(progress));
  }
  void Listing(std::string listingJson) override { record("scan:contents", listingJson); }
  void Done(const ScanProgress& final, std::string listingJson) override {
    Progress(final);
    Listing(std::move(listingJson));
  }

  std::vector<Event> events() {
    std::lock_guard lock(mu_);
    return events_;
  }
  /// Waits until an event satisfies `pred` and answers it.
  Event WaitFor(const std::function<bool(const Event&)>& pred) {
    std::unique_lock lock(mu_);
    for (size_t seen = 0;; cv_.wait(lock)) {
      for (; seen < events_.size(); ++seen)
        if (pred(events_[seen])) return events_[seen];
    }
  }

 private:
  void record(std::string name, const std::string& json) {
    std::lock_guard lock(mu_);
    events_.push_back({std::move(name), nlohmann::json::array({ParseJson(json)})});
    cv_.notify_all();
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Event> events_;
};

}  // namespace orvane::testing
