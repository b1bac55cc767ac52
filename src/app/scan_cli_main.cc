// orvane-scan: scans one folder and prints the listing of its top folder as JSON, with the
// final progress figures on standard error. The quickest way to see the scan engine at work.
#include <cstdio>
#include <iostream>

#include "scan/scanner.h"
#include "system/volumes.h"

namespace {

class PrintingShell : public orvane::Shell {
 public:
  void Emit(std::string_view name, std::string argsJson) override {
    if (name == "scan:progress") progress = std::move(argsJson);
    if (name == "scan:contents") contents = std::move(argsJson);
  }
  void SetClipboardText(std::string_view) override {}
  void Quit() override {}
  std::string progress, contents;
};

}  // namespace

int main(int argc, char** argv) {
  std::string path = argc > 1 ? argv[1] : ".";
  auto shell = std::make_shared<PrintingShell>();
  orvane::Scanner scanner(nullptr, orvane::PseudoFileSystemDevices);
  orvane::ShellContext ctx{shell};
  auto result = scanner.ScanDrive(ctx, path);
  if (!result) {
    std::cerr << "Error: " << result.error() << "\n";
    return 1;
  }
  // Strip the event's argument array: print the listing itself.
  std::cout << shell->contents.substr(1, shell->contents.size() - 2) << "\n";
  std::cerr << shell->progress.substr(1, shell->progress.size() - 2) << "\n";
  return 0;
}
