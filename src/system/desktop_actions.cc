#include "system/desktop_actions.h"

#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "system/desktop_commands.h"
#include "system/executable_path.h"
#include "system/process.h"
#include "system/trash.h"

namespace orvane {

Result<void> relaunchElevated() {
  auto executable = ExecutablePath();
  if (!executable) return Error{executable.error()};
  return StartProcess(RelaunchCommand(*executable));
}

std::string GetParentPath(const std::string& path) { return ParentPath(path); }

bool IsElevated() { return true; }

namespace {

class SystemDesktop final : public DesktopActions {
 public:
  Result<void> Reveal(const CheckedPath& path) override { return reveal(path.str()); }
  Result<void> OpenFile(const CheckedPath& path) override { return openFile(path.str()); }
  Result<void> MoveToTrash(const CheckedPath& path) override { return moveToTrash(path.str()); }
  Result<void> EmptyTrash() override { return emptyTrash(); }
  void OpenFullDiskAccessSettings() override { openFullDiskAccessSettings(); }
  Result<void> RelaunchElevated() override { return relaunchElevated(); }
};

}  // namespace

std::shared_ptr<DesktopActions> SystemDesktopActions() {
  static const auto desktop = std::make_shared<SystemDesktop>();
  return desktop;
}

namespace on_macos {

Result<void> reveal(const std::string& path) { return StartProcess(RevealCommand(path)); }

Result<void> openFile(const std::string& path) { return StartProcess(OpenCommand(path)); }

// osascript passes on Finder's own words for a refusal on its standard error.
Result<void> moveToTrash(const std::string& path) {
  return RunProcessExplained(TrashCommand(path));
}

void openFullDiskAccessSettings() { (void)StartProcess(FullDiskAccessCommand()); }

std::string detectSystemLanguage() {
  auto output = RunProcessOutput(LanguageCommand());
  if (!output) return "en";  // no such key, or no `defaults`
  return ParseAppleLanguages(*output);
}

}  // namespace on_macos

namespace on_linux {
namespace {

/// A file URI needs an absolute path; the page sends absolute ones, anything else is taken
/// relative to the working directory as the tools themselves would.
Result<std::string> absolutePath(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  std::string cwd(4096, '\0');
  while (getcwd(cwd.data(), cwd.size()) == nullptr) {
    if (errno != ERANGE) return Error{"cannot resolve " + path + ": no working directory"};
    cwd.resize(cwd.size() * 2);
  }
  cwd.resize(cwd.find('\0'));
  return cwd + "/" + path;
}

std::string env(const char* name) {
  const char* v = getenv(name);
  return v ? v : "";
}

}  // namespace

Result<void> reveal(const std::string& path) {
  auto absolute = absolutePath(path);
  if (!absolute) return Error{absolute.error()};
  // Desktops without gdbus still get the folder opened, if not the entry selected.
  if (StartProcess(RevealCommand(*absolute))) return Ok();
  return StartProcess(RevealFallbackCommand(*absolute));
}

Result<void> openFile(const std::string& path) { return StartProcess(OpenCommand(path)); }

// gio names the file and the system's reason on its standard error ("Error trashing file
// ...: Operation not permitted"); that is what the user needs to read, not an exit status.
Result<void> moveToTrash(const std::string& path) {
  return RunProcessExplained(TrashCommand(path));
}

void openFullDiskAccessSettings() {}

std::string detectSystemLanguage() {
  return LanguageFromLocale(env("LC_ALL"), env("LC_MESSAGES"), env("LANG"));
}

}  // namespace on_linux

}  // namespace orvane
