// orvane-scan: scans one folder and prints the listing of its top folder as JSON, with the
// final progress figures on standard error. The quickest way to see the scan engine at work.
//
//   orvane-scan [FOLDER]
//   orvane-scan --export FILE FOLDER     writes the whole tree in ncdu's JSON export format
//                                        (FILE "-" is standard output)
//   orvane-scan --exclude PATTERN ...    lists what PATTERN matches, never opens nor counts it
//   orvane-scan --help                   what each option does
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string_view>

#include "app/command_line.h"
#include "app/version.h"
#include "base/path.h"
#include "scan/exclusions.h"
#include "scan/scan_export.h"
#include "scan/scanner.h"
#include "scan/tree.h"
#include "system/volumes.h"

namespace {

// Keeps the scan's final figures and listing, and shows the count of items as the scan goes.
class PrintingObserver : public orvane::ScanObserver {
 public:
  explicit PrintingObserver(bool live) : live_(live) {}
  void Progress(const orvane::ScanProgress& p) override {
    if (live_)
      std::fprintf(stderr, "\r\033[KScanning: %lld items, %llu bytes",
                   static_cast<long long>(p.itemsScanned),
                   static_cast<unsigned long long>(p.totalSize));
  }
  void Listing(std::string) override {}
  void Done(const orvane::ScanProgress& final, std::string listingJson) override {
    progress = orvane::ToJson(final);
    contents = std::move(listingJson);
  }
  std::string progress, contents;

 private:
  bool live_;
};

// The format wants the top folder's full path.
std::string absolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return orvane::CleanPath(path);
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return orvane::CleanPath(path);
  return orvane::CleanPath(std::string(cwd) + "/" + path);
}

int usage(const std::string& message) {
  std::cerr << "Error: " << message << "\n" << orvane::UsageText(orvane::ScanProgramSpec());
  return 2;
}

int exportScan(const std::string& file, const std::string& path,
               std::shared_ptr<const orvane::ExclusionRules> exclusions) {
  // A scan treats a folder it cannot open as empty; an export of one would claim an empty
  // folder that was never read.
  if (int probe = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); probe >= 0) {
    ::close(probe);
  } else {
    std::cerr << "Error: " << path << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  const bool live = isatty(2);
  orvane::Scanner scanner(nullptr, orvane::PseudoFileSystemDevices);
  orvane::ScanContext ctx{std::make_shared<PrintingObserver>(live)};
  ctx.exclusions = std::move(exclusions);
  const int64_t began = static_cast<int64_t>(std::time(nullptr));
  auto result = scanner.ScanDrive(ctx, path);
  if (live) std::fputs("\r\033[K", stderr);
  if (!result) {
    std::cerr << "Error: " << result.error() << "\n";
    return 1;
  }
  auto tree = scanner.CachedTree(path);
  if (!tree) {
    std::cerr << "Error: " << orvane::kFileDoesNotExist << "\n";
    return 1;
  }
  const int fd =
      file == "-" ? 1 : ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::cerr << "Error: open " << file << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  orvane::ExportInfo info;
  info.rootName = absolutePath(path);
  info.progver = std::string(orvane::AppVersion);
  info.timestamp = began;
  auto written = orvane::ExportTree(*tree, info, orvane::FdExportSink(fd), [&](uint64_t n) {
    if (live)
      std::fprintf(stderr, "\r\033[KExporting: %llu entries", static_cast<unsigned long long>(n));
  });
  if (live) std::fputs("\r\033[K", stderr);
  if (fd != 1 && ::close(fd) != 0 && written) written = orvane::Error{std::strerror(errno)};
  if (!written) {
    std::cerr << "Error: " << file << ": " << written.error() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  orvane::CommandLine line;
  if (auto exit = orvane::TakeCommandLine(orvane::ScanProgramSpec(), argc, argv, line))
    return *exit;
  if (line.operands.size() > 1) return usage("one folder at a time: " + line.operands[1]);
  auto rules = orvane::ExclusionRules::Parse(line.Values("--exclude"));
  if (!rules) return usage(rules.error());
  auto exclusions = std::make_shared<const orvane::ExclusionRules>(std::move(*rules));
  if (const std::string* file = line.Value("--export")) {
    if (line.operands.empty()) return usage("--export wants the FOLDER to scan");
    return exportScan(*file, line.operands[0], exclusions);
  }
  std::string path = line.operands.empty() ? "." : line.operands[0];
  auto observer = std::make_shared<PrintingObserver>(false);
  orvane::Scanner scanner(nullptr, orvane::PseudoFileSystemDevices);
  orvane::ScanContext ctx{observer};
  ctx.exclusions = exclusions;
  auto result = scanner.ScanDrive(ctx, path);
  if (!result) {
    std::cerr << "Error: " << result.error() << "\n";
    return 1;
  }
  std::cout << observer->contents << "\n";
  std::cerr << observer->progress << "\n";
  return 0;
}
