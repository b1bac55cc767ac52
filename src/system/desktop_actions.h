// The operations with which the program hands work to the operating system, and the fixed
// questions it answers about it. Each is reached from the page through a bound method of App.
//
// On macOS they start `open`, `osascript` and `defaults`; on Linux `xdg-open`, `gdbus` and
// `gio`, and read the locale variables. Both platforms' versions are portable code (namespaces
// on_macos and on_linux) so each is tested here against stand-in tools; the platform file only
// picks one.
#pragma once

#include <memory>
#include <string>

#include "base/path.h"
#include "base/result.h"

namespace orvane {

/// The actions App hands to the desktop, in one interface so that App's tests give it a fake
/// that records them (tests/support/fake_desktop.h). The paths were checked by App: absolute,
/// clean, free of NUL bytes.
class DesktopActions {
 public:
  virtual ~DesktopActions() = default;
  /// Shows the entry selected in the file manager. Returns once the tool has started.
  virtual Result<void> Reveal(const CheckedPath& path) = 0;
  /// Opens a file with its default application, a folder in the file manager. Returns once
  /// the tool has started.
  virtual Result<void> OpenFile(const CheckedPath& path) = 0;
  /// Moves the entry to the Trash and waits; fails when the tool cannot start or fails.
  virtual Result<void> MoveToTrash(const CheckedPath& path) = 0;
  /// Empties the Trash and waits (see trash.h).
  virtual Result<void> EmptyTrash() = 0;
  virtual void OpenFullDiskAccessSettings() = 0;
  virtual Result<void> RelaunchElevated() = 0;
};

/// This platform's tools, through the functions below.
std::shared_ptr<DesktopActions> SystemDesktopActions();

/// Shows the entry selected in the file manager. Returns once the tool has started.
Result<void> reveal(const std::string& path);
/// Opens a file with its default application, a folder in the file manager. Returns once the
/// tool has started.
Result<void> openFile(const std::string& path);
/// Moves the entry to the Trash and waits; fails when the tool cannot start or fails.
Result<void> moveToTrash(const std::string& path);
/// Opens the Full Disk Access settings (macOS; nothing to open on Linux). Failures are dropped.
void openFullDiskAccessSettings();
/// Starts the elevation command with the running executable. Returns once it has started.
Result<void> relaunchElevated();
/// The lexical parent of `path` ("/" for "/", "." when it holds no "/").
std::string GetParentPath(const std::string& path);
/// "darwin" on macOS, "linux" on Linux.
std::string GetPlatform();
/// Always true: the elevation flow exists for another platform only.
bool IsElevated();
/// The user's primary language code, such as "en" or "ro"; "en" when it cannot be told.
std::string detectSystemLanguage();

namespace on_macos {
Result<void> reveal(const std::string& path);
Result<void> openFile(const std::string& path);
Result<void> moveToTrash(const std::string& path);
void openFullDiskAccessSettings();
std::string detectSystemLanguage();
}  // namespace on_macos

namespace on_linux {
Result<void> reveal(const std::string& path);
Result<void> openFile(const std::string& path);
Result<void> moveToTrash(const std::string& path);
void openFullDiskAccessSettings();
std::string detectSystemLanguage();
}  // namespace on_linux

}  // namespace orvane
