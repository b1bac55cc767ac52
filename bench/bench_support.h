// What every benchmark program needs: an observer that keeps only a scan's final figures, the
// median of timed runs, and a strict command line. A flag the program does not know is a mistake
// in the command, and a benchmark that ignored it would time something other than what was
// asked (`--thread 64` silently measuring the default), so it stops with the usage instead.
#pragma once

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "scan/scan_observer.h"

namespace orvane::bench {

/// Keeps the final figures of the scan; the benchmark measures the engine, not its listeners.
class SilentObserver : public ScanObserver {
 public:
  void Progress(const ScanProgress& p) override { last = p; }
  void Listing(std::string) override {}
  void Done(const ScanProgress& final, std::string) override { last = final; }
  ScanProgress last;
};

using Clock = std::chrono::steady_clock;

/// Wall milliseconds since `t0`.
inline double MsSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

/// CPU time of the calling thread in milliseconds: on a machine shared with other work the wall
/// clock measures the queue for a core as much as the code, so benchmarks print both.
inline double ThreadCpuMs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

/// The process's peak resident memory so far, in bytes.
inline double PeakRssBytes() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) * 1024;
}

/// The middle value of the runs (the upper middle one of an even count); 0 without runs.
inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

/// The largest value of the runs; 0 without runs.
inline double Worst(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

/// A command line of positional arguments and `--name [VALUE]` options, each declared with the
/// variable it sets. Numbers must be whole and in range ("8x" is an error, not 8).
class Args {
 public:
  explicit Args(std::string usage) : usage_(std::move(usage)) {}

  /// `--name` alone sets `*out` to true.
  Args& Flag(std::string name, bool* out) {
    options_.push_back({std::move(name), true, false, [out](std::string_view) {
                          *out = true;
                          return true;
                        }});
    return *this;
  }

  /// `--name VALUE` sets `*out` (a text or a number).
  template <class T>
  Args& Option(std::string name, T* out) {
    options_.push_back({std::move(name), false, false, setter(out)});
    return *this;
  }

  /// The next argument that is not an option, in the order declared.
  template <class T>
  Args& Positional(std::string name, T* out, bool required = true) {
    positionals_.push_back({std::move(name), false, required, setter(out)});
    return *this;
  }

  /// Sets the declared variables from argv[1..]; answers what is wrong with the command line, or
  /// an empty text.
  std::string Parse(int argc, const char* const* argv) {
    size_t next = 0;
    for (int i = 1; i < argc; ++i) {
      std::string_view arg = argv[i];
      if (arg.size() > 1 && arg[0] == '-') {
        const Declared* o = find(arg);
        if (!o) return "unknown option " + std::string(arg);
        if (o->isFlag) {
          o->set({});
          continue;
        }
        if (i + 1 >= argc) return std::string(arg) + " needs a value";
        std::string_view value = argv[++i];
        if (!o->set(value)) return std::string(arg) + ": not a valid value: " + std::string(value);
        continue;
      }
      if (next >= positionals_.size()) return "unexpected argument " + std::string(arg);
      const Declared& p = positionals_[next++];
      if (!p.set(arg)) return p.name + ": not a valid value: " + std::string(arg);
    }
    for (; next < positionals_.size(); ++next)
      if (positionals_[next].required) return "missing " + positionals_[next].name;
    return {};
  }

  /// Parses, or prints the problem and the usage to standard error and exits with status 2.
  void ParseOrExit(int argc, char** argv) {
    std::string problem = Parse(argc, argv);
    if (problem.empty()) return;
    std::fprintf(stderr, "%s\nusage: %s\n", problem.c_str(), usage_.c_str());
    std::exit(2);
  }

 private:
  struct Declared {
    std::string name;
    bool isFlag;    // takes no value
    bool required;  // a positional that must be given
    std::function<bool(std::string_view)> set;
  };

  template <class T>
  static std::function<bool(std::string_view)> setter(T* out) {
    if constexpr (std::is_same_v<T, std::string>) {
      return [out](std::string_view v) {
        out->assign(v);
        return true;
      };
    } else {
      static_assert(std::is_arithmetic_v<T>, "a text or a number");
      return [out](std::string_view v) {
        T value{};
        auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
        if (ec != std::errc() || end != v.data() + v.size() || v.empty()) return false;
        *out = value;
        return true;
      };
    }
  }

  const Declared* find(std::string_view arg) const {
    for (const Declared& o : options_)
      if (arg.size() == o.name.size() + 2 && arg.substr(2) == o.name && arg.starts_with("--"))
        return &o;
    return nullptr;
  }

  std::string usage_;
  std::vector<Declared> options_;
  std::vector<Declared> positionals_;
};

}  // namespace orvane::bench
