#include "app/program.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "app/bindings.h"
#include "history/kept_folder.h"

namespace orvane {

namespace {

// The context's host refers to the server without owning it: the server owns the bound
// methods, which own App and UpdateService, which hold the context. A strong link back would
// make a cycle that nothing ever frees.
class ServerHost : public PageHost {
 public:
  explicit ServerHost(std::weak_ptr<BridgeServer> server) : server_(std::move(server)) {}
  void Emit(std::string_view name, std::string argsJson) override {
    if (auto s = server_.lock()) s->Emit(name, std::move(argsJson));
  }
  void SetClipboardText(std::string_view text) override {
    if (auto s = server_.lock()) s->SetClipboardText(text);
  }
  void Quit() override {
    if (auto s = server_.lock()) s->Quit();
  }

 private:
  std::weak_ptr<BridgeServer> server_;
};

}  // namespace

Result<Program> MakeProgram(const ProgramOptions& options) {
  bool hasIndex = false;
  for (const auto& file : options.files) hasIndex = hasIndex || file.path == "index.html";
  if (!hasIndex) return Error{"the page files hold no index.html"};

  Program p;
  p.app = options.app;
  if (!p.app) {
    p.app = App::NewApp();
    p.app->SetKeptStore(std::make_shared<KeptStore>(DefaultKeptScansFolder()));
    // The user's own settings; an App a test brings keeps its own.
    if (std::string folder = ConfigFolder(); !folder.empty())
      p.app->SetSettingsStore(std::make_shared<SettingsStore>(folder + "/settings.json"));
  }
  p.updates = options.updates ? options.updates : std::make_shared<UpdateService>();
  auto methods = BindMethods(p.app, p.updates);

  BridgeServer::Options serverOptions;
  serverOptions.port = options.port;
  serverOptions.traceCalls = options.traceCalls;
  auto server = BridgeServer::Create(methods, options.files, serverOptions);
  if (!server) return Error{server.error()};
  p.server = *server;

  // A file uploaded by the browser program's page is imported as --open imports one; its
  // messages name the file as the page knows it, not the temporary copy.
  // The browser program's page saves a scan as a download of its export.
  p.server->SetDownloadHandler([app = p.app](
                                   const std::string& root) -> Result<BridgeServer::Download> {
    if (!app->CanSaveScan(root)) {
      return Error{root.empty() ? std::string("no scan named") : root + " has no scan to save"};
    }
    return BridgeServer::Download{
        App::SaveScanName(root), [app, root](const std::function<bool(std::string_view)>& write) {
          return app->ExportScan(root, [&](std::string_view piece) -> Result<void> {
            if (!write(piece)) return Error{"the download was cut off"};
            return Ok();
          });
        }};
  });
  p.server->SetUploadHandler([app = p.app](const std::string& file, const std::string& name) {
    auto imported = app->ImportScanFile(file);
    if (imported) return Answer{std::move(imported->text)};
    std::string message = imported.error();
    if (message.starts_with(file)) message.replace(0, file.size(), name.empty() ? "upload" : name);
    return Answer{Error{message}};
  });

  p.ctx.host = std::make_shared<ServerHost>(p.server);
  RunStartupHook(*p.app, *p.updates, p.ctx);
  for (const auto& file : options.openFiles) {
    // The method wants an absolute path, as the page gives it; a command line may be relative.
    std::error_code ec;
    auto absolute = std::filesystem::absolute(file, ec);
    auto imported = p.app->ImportScanFile(ec ? file : absolute.lexically_normal().string());
    if (!imported) std::fprintf(stderr, "Error: cannot open scan %s\n", imported.error().c_str());
  }
  return p;
}

WindowTexts WindowTextsOf(std::span<const EmbeddedFile> files) {
  for (const auto& file : files) {
    if (file.path != "window-texts.json") continue;
    if (auto texts = ParseWindowTexts(file.data)) return *std::move(texts);
  }
  return {};
}

std::string LanguagePickFile() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::path base;
  if (config && *config == '/') {
    base = config;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::filesystem::path(home) / ".config";
  } else {
    return "";
  }
  return (base / "orvane-brimlow" / "language").string();
}

void EndProgram(Program& program) {
  program.ctx.life->Cancel();
  if (program.updates) program.updates->EndInstalls();
}

std::string_view PackageManagerNote(std::string_view language) {
  if (language == "ro") return "Actualizările vin prin managerul de pachete al sistemului.";
  return "Updates come from the system's package manager.";
}

bool TraceCallsFromEnvironment() {
  const char* value = std::getenv("ORVANE_TRACE");
  return value != nullptr && std::string_view(value) == "1";
}

}  // namespace orvane
