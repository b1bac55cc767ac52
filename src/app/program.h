// What both programs share: the long-lived objects, their binding, the bridge server and the
// start-up hook. Each program's main only adds its window (or none) around this.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/app.h"
#include "base/result.h"
#include "bridge/bridge_server.h"
#include "bridge/page_files.h"
#include "update/update_service.h"
#include "window/window_texts.h"

namespace orvane {

struct ProgramOptions {
  /// 0 picks any free port.
  int port = 0;
  bool traceCalls = false;
  std::span<const EmbeddedFile> files;
  /// Made with NewApp and the default UpdateService when not given (tests give their own).
  std::shared_ptr<App> app;
  std::shared_ptr<UpdateService> updates;
  /// Export files (`--open`) imported before the server answers: each failure is one line on
  /// standard error naming the file and the byte offset, and the program goes on without it.
  std::vector<std::string> openFiles;
};

struct Program {
  std::shared_ptr<App> app;
  std::shared_ptr<UpdateService> updates;
  std::shared_ptr<BridgeServer> server;
  /// The host context; its life is cancelled when the application ends.
  HostContext ctx;
};

/// Makes the objects, binds their methods, binds the server to 127.0.0.1 and runs the start-up
/// hook, in that order: the context is stored in App and UpdateService before the server
/// answers anything, so no call can find it missing. Fails when the page has no index.html or
/// the server cannot listen. The caller sets the window's clipboard and quit handlers on the
/// server, then starts it.
Result<Program> MakeProgram(const ProgramOptions& options);

/// The About box's line for a copy that the system's package manager updates, in `language`
/// ("ro", else English). The page's catalogue holds the same texts as "update.packageManaged".
std::string_view PackageManagerNote(std::string_view language);

/// The window's own texts, read from the page's window-texts.json (the catalogue's `window`
/// group, written by the page's build). Empty when the page files carry none (a build without
/// the page) or it cannot be read.
WindowTexts WindowTextsOf(std::span<const EmbeddedFile> files);

/// Where the desktop program keeps the language picked in the page's switch:
/// $XDG_CONFIG_HOME/orvane-brimlow/language, or ~/.config/orvane-brimlow/language. Empty when
/// neither is known.
std::string LanguagePickFile();

/// Ends the application's life (a running scan sees it as a cancel) and lets an install that
/// is under way finish; no later one begins. It does not wait for the bound calls in flight (a
/// statfs stuck on a dead network mount, a Trash move, a download): the caller ends the process
/// right after, and they end with it.
void EndProgram(Program& program);

/// ORVANE_TRACE=1 in the environment: every bound call's name goes to standard error. A
/// diagnostic for tests and bug reports; it never shows arguments or the token.
bool TraceCallsFromEnvironment();

}  // namespace orvane
