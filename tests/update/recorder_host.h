// A page host for tests: keeps every event and counts the requests to quit.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/page_host.h"

namespace orvane::testing {

class RecorderHost : public PageHost {
 public:
  void Emit(std::string_view name, std::string argsJson) override {
    std::lock_guard lock(mu_);
    events_.emplace_back(std::string(name), std::move(argsJson));
  }
  void SetClipboardText(std::string_view) override {}
  void Quit() override {
    std::lock_guard lock(mu_);
    ++quits_;
  }

  /// The argument arrays of every "update:status" event, in the order sent.
  std::vector<std::string> statuses() const {
    std::lock_guard lock(mu_);
    std::vector<std::string> out;
    for (const auto& [name, args] : events_)
      if (name == "update:status") out.push_back(args);
    return out;
  }
  std::vector<std::pair<std::string, std::string>> events() const {
    std::lock_guard lock(mu_);
    return events_;
  }
  int quits() const {
    std::lock_guard lock(mu_);
    return quits_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::pair<std::string, std::string>> events_;
  int quits_ = 0;
};

}  // namespace orvane::testing
