// orvane-brimlow: the desktop application. A GTK window with a web view showing the page, which
// talks to the backend over the loopback bridge.
//
//   orvane-brimlow [--open FILE...]       (--help tells what each option does)
//
// --open imports scans exported in ncdu's JSON format (docs/export-import.md) at start.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/program.h"
#include "bridge/page_files.h"
#include "system/desktop_actions.h"
#include "update/update_service.h"
#include "window/window.h"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);

  orvane::CommandLine line;
  if (auto exit = orvane::TakeCommandLine(orvane::DesktopProgramSpec(), argc, argv, line))
    return *exit;
  if (!line.operands.empty()) {
    std::fprintf(stderr, "Error: unexpected argument %s\n%s", line.operands[0].c_str(),
                 orvane::UsageText(orvane::DesktopProgramSpec()).c_str());
    return 2;
  }
  std::vector<std::string> openFiles = line.Values("--open");

  auto updates = std::make_shared<orvane::UpdateService>();
  orvane::WindowSettings settings;
  settings.iconPng = orvane::EmbeddedAppIcon();
  if (updates->UpdatesFromPackageManager())
    settings.aboutNote = orvane::PackageManagerNote(orvane::detectSystemLanguage());
  settings.texts = orvane::WindowTextsOf(orvane::EmbeddedPageFiles());
  auto window = orvane::DesktopWindow::Open(settings);
  if (!window) {
    std::fprintf(stderr, "Error: %s\n", window.error().c_str());
    return 0;
  }

  auto program = orvane::MakeProgram({.traceCalls = orvane::TraceCallsFromEnvironment(),
                                      .files = orvane::EmbeddedPageFiles(),
                                      .updates = std::move(updates),
                                      .openFiles = std::move(openFiles)});
  if (!program) {
    std::fprintf(stderr, "Error: %s\n", program.error().c_str());
    return 0;
  }
  orvane::DesktopWindow* w = window->get();
  // The window speaks the page's language: the page's first one (the user's pick kept from an
  // earlier run, else the system's) from the start, then each one the page reports. The pick
  // is kept in a file, as the web view's own storage lasts one run.
  const std::string pickFile = orvane::LanguagePickFile();
  program->app->SetLanguageOptions({.pickFile = pickFile});
  w->SetLanguage(program->app->GetSystemLanguage());
  program->app->SetLanguageOptions({
      .onChange = [w](const std::string& code) { w->SetLanguage(code); },
      .pickFile = pickFile,
  });
  program->server->SetClipboardHandler([w](std::string_view text) { w->SetClipboardText(text); });
  program->server->SetQuitHandler([w] { w->Quit(); });
  w->SetScanFileActions({
      .open = [app = program->app](const std::string& file) -> orvane::Result<void> {
        if (auto imported = app->ImportScanFile(file); !imported)
          return orvane::Error{imported.error()};
        return orvane::Ok();
      },
      .selected = [app = program->app] { return app->SelectedDrive(); },
      .save = [app = program->app](const std::string& root,
                                   const std::string& file) { return app->SaveScan(root, file); },
      .canSave = [app = program->app](const std::string& root) { return app->CanSaveScan(root); },
  });
  w->SetEmptyTrashAction([app = program->app] { app->AskToEmptyTrash(); });
  w->SetFolderAction(
      [app = program->app](const std::string& folder) { app->AnnounceChosenFolder(folder); });
  program->server->Start();

  w->Run(program->server->PageAddress());

  orvane::EndProgram(*program);
  // Neither a running scan nor a bound call in flight is waited for: they end with the process.
  // Leave without running the static destructors their threads could still be using.
  std::fflush(nullptr);
  std::_Exit(0);
}
