// Stand-in tools for the child-process tests: small shell scripts on a temporary PATH that
// record the argument vector they were started with, then optionally hold until released,
// print a given text and exit with a given status.
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace orvane::testing {

/// Polls `condition` until it holds or a generous deadline passes. The deadline only bounds a
/// broken run; a passing run never depends on it.
inline bool AwaitCondition(const std::function<bool()>& condition,
                           std::chrono::seconds limit = std::chrono::seconds(60)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

/// Sets an environment variable for the scope of a test and restores the old value after.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    if (const char* old = getenv(name_.c_str())) old_ = old;
    if (value) {
      setenv(name_.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Records NUL-terminated arguments (a newline inside an argument must not split it), written to
// a temporary file and renamed so a reader never sees half a record. The hold loop is bounded so
// a test whose code wrongly waits fails instead of hanging.
inline constexpr const char* kStandinScript = R"(#!/bin/sh
PATH=/usr/bin:/bin
name=${0##*/}
dir=$STANDIN_DIR
tmp=$(mktemp "$dir/.rec.XXXXXX")
{ printf '%s\0' "$name"; for a in "$@"; do printf '%s\0' "$a"; done; } > "$tmp"
mv "$tmp" "$dir/rec.$name.$$"
if [ -n "$STANDIN_HOLD" ]; then
  i=0
  while [ ! -e "$dir/release" ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done
fi
if [ -n "$STANDIN_OUTPUT" ]; then printf '%s' "$STANDIN_OUTPUT"; fi
: > "$dir/done.$name.$$"
exit "${STANDIN_STATUS:-0}"
)";

/// A temporary PATH holding stand-ins with the given names, and nothing else.
class StandinTools {
 public:
  explicit StandinTools(const std::vector<std::string>& names)
      : bin_(dir_.path() + "/bin"),
        records_(dir_.path() + "/records"),
        path_("PATH", bin_),
        standinDir_("STANDIN_DIR", records_),
        hold_("STANDIN_HOLD", std::nullopt),
        status_("STANDIN_STATUS", std::nullopt),
        output_("STANDIN_OUTPUT", std::nullopt) {
    std::filesystem::create_directory(bin_);
    std::filesystem::create_directory(records_);
    for (const std::string& name : names) {
      std::string file = bin_ + "/" + name;
      std::ofstream(file) << kStandinScript;
      chmod(file.c_str(), 0755);
    }
  }

  /// Stand-ins started from now on hold after recording until Release().
  void Hold() { setenv("STANDIN_HOLD", "1", 1); }
  void Release() { std::ofstream(records_ + "/release").flush(); }
  void ExitWith(int status) { setenv("STANDIN_STATUS", std::to_string(status).c_str(), 1); }
  void Print(const std::string& text) { setenv("STANDIN_OUTPUT", text.c_str(), 1); }

  /// The argument vectors recorded so far, each starting with the tool's name.
  std::vector<std::vector<std::string>> Records() const { return read("rec."); }
  /// How many stand-ins have finished (recorded, held, printed, about to exit).
  size_t Finished() const { return list("done.").size(); }

  /// Waits until `n` vectors are recorded and answers them.
  std::vector<std::vector<std::string>> AwaitRecords(size_t n) const {
    AwaitCondition([&] { return list("rec.").size() >= n; });
    return Records();
  }
  bool AwaitFinished(size_t n) const {
    return AwaitCondition([&] { return Finished() >= n; });
  }

 private:
  std::vector<std::string> list(const std::string& prefix) const {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(records_)) {
      std::string name = e.path().filename().string();
      if (name.rfind(prefix, 0) == 0) files.push_back(e.path().string());
    }
    return files;
  }
  std::vector<std::vector<std::string>> read(const std::string& prefix) const {
    std::vector<std::vector<std::string>> out;
    for (const std::string& file : list(prefix)) {
      std::ifstream in(file, std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      std::string data = ss.str();
      std::vector<std::string> argv;
      size_t start = 0;
      for (size_t i = 0; i < data.size(); ++i) {
        if (data[i] == '\0') {
          argv.push_back(data.substr(start, i - start));
          start = i + 1;
        }
      }
      out.push_back(std::move(argv));
    }
    return out;
  }

  TempDir dir_;
  std::string bin_;
  std::string records_;
  ScopedEnv path_;
  ScopedEnv standinDir_;
  ScopedEnv hold_;
  ScopedEnv status_;
  ScopedEnv output_;
};

}  // namespace orvane::testing
