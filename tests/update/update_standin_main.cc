// A small program that updates itself with the update service's defaults: no file to replace
// and no restart command are given, so it installs over its own file and restarts from it.
// Only the update server's origin and its test CA come from the command line.
//
//   orvane_update_standin ORIGIN CA_FILE
//
// It prints every "update:status" event, then "ok" or "error: <message>".
#include <cstdio>
#include <memory>
#include <string>

#include "update/update_service.h"

namespace {

class PrintingHost : public orvane::PageHost {
 public:
  void Emit(std::string_view name, std::string argsJson) override {
    std::printf("%.*s %s\n", static_cast<int>(name.size()), name.data(), argsJson.c_str());
  }
  void SetClipboardText(std::string_view) override {}
  void Quit() override { std::printf("quit\n"); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: orvane_update_standin ORIGIN CA_FILE\n");
    return 2;
  }
  orvane::UpdateOptions options;
  options.baseUrl = argv[1];
  options.caFile = argv[2];
  options.currentVersion = "1.8.0";
  orvane::UpdateService service(options);
  service.Startup(orvane::HostContext{.host = std::make_shared<PrintingHost>()});
  auto result = service.CheckAndApplyUpdate();
  std::printf("%s\n", result.ok() ? "ok" : ("error: " + result.error()).c_str());
  return 0;
}
