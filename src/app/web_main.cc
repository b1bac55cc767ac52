// orvane-brimlow-web: the backend and the page for a browser, for machines without a display,
// remote use through an SSH tunnel, and the browser tests.
//
//   orvane-brimlow-web [--port N] [--open FILE...]    (--help tells what each option does)
//
// The first line on standard output is the page's address with its token; open it in a
// browser on this machine (or through a tunnel to 127.0.0.1:N). It runs until interrupted.
// --open imports scans exported in ncdu's JSON format (docs/export-import.md) before it starts.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/command_line.h"
#include "app/program.h"
#include "bridge/page_files.h"

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
  char byte = 1;
  // Only async-signal-safe work here; a full pipe means a wake-up is already pending.
  ssize_t ignored = write(signalPipe[1], &byte, 1);
  (void)ignored;
}

int usage(const std::string& message) {
  std::fprintf(stderr, "Error: %s\n%s", message.c_str(),
               orvane::UsageText(orvane::WebProgramSpec()).c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  orvane::CommandLine line;
  if (auto exit = orvane::TakeCommandLine(orvane::WebProgramSpec(), argc, argv, line)) return *exit;
  if (!line.operands.empty()) return usage("unexpected argument " + line.operands[0]);
  int port = 0;
  if (const std::string* text = line.Value("--port")) {
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text->c_str(), &end, 10);
    if (text->empty() || *end != '\0' || errno != 0 || value < 0 || value > 65535) {
      return usage("--port takes a number from 0 to 65535");
    }
    port = static_cast<int>(value);
  }
  std::vector<std::string> openFiles = line.Values("--open");

  std::signal(SIGPIPE, SIG_IGN);
  // Close-on-exec: a tool holding the write end could stop the server with one byte.
  if (pipe2(signalPipe, O_CLOEXEC) != 0) {
    std::fprintf(stderr, "Error: cannot make a pipe\n");
    return 1;
  }
  struct sigaction action = {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  auto program = orvane::MakeProgram({.port = port,
                                      .traceCalls = orvane::TraceCallsFromEnvironment(),
                                      .files = orvane::EmbeddedPageFiles(),
                                      .openFiles = std::move(openFiles)});
  if (!program) {
    std::fprintf(stderr, "Error: %s\n", program.error().c_str());
    return 1;
  }

  // Quit (from RestartApp or RelaunchElevated) and the signals end the program the same way.
  std::mutex mu;
  std::condition_variable cv;
  bool quit = false;
  auto requestQuit = [&] {
    std::lock_guard lock(mu);
    quit = true;
    cv.notify_all();
  };
  program->server->SetQuitHandler(requestQuit);
  // The browser's languages decide, unless the user picked one with the page's switch: that
  // pick is kept, as the page's own storage belongs to an address whose port changes.
  program->app->SetLanguageOptions({.pickFile = orvane::LanguagePickFile(), .fromBrowser = true});
  // A browser saves a scan as a download; the window has its own "Save Scan As…".
  program->app->SetOffersDownloads(true);
  std::thread([&] {
    char byte;
    while (read(signalPipe[0], &byte, 1) < 0 && errno == EINTR) {
    }
    requestQuit();
  }).detach();

  program->server->Start();
  std::printf("%s\n", program->server->PageAddress().c_str());
  std::fflush(stdout);

  {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return quit; });
  }
  orvane::EndProgram(*program);
  // Bound calls still running (a stuck statfs, a Trash move, a download) and background scans
  // unwinding on their own threads end with the process; leave without waiting for them or
  // running the static destructors they could still be using.
  std::fflush(nullptr);
  std::_Exit(0);
}
