// The desktop window: a GTK 3 window whose WebKitGTK web view shows the page from the bridge.
// Built only into orvane-brimlow (window_gtk.cc), so the core library and the browser program
// do not need GTK.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "window/window_texts.h"

namespace orvane {

struct WindowSettings {
  std::string title = "Orvane Brimlow";
  int width = 1100;
  int height = 700;
  /// Red, green and blue on 0..255; alpha on 0..1.
  int red = 255, green = 255, blue = 255;
  double alpha = 1;
  /// A line added to the About box's text (who updates this copy), already in the system's
  /// language; empty for none.
  std::string aboutNote;
  /// The name desktops know the program by: its window class, as the desktop entry's
  /// StartupWMClass, and its icon's name in the icon theme.
  std::string programName = "orvane-brimlow";
  /// The About dialog's icon, a PNG.
  std::string_view iconPng;
  WindowTexts texts;
  /// The language the window speaks until the page tells its own.
  std::string language = "en";
};

/// What the window's "Open Scan File…" and "Save Scan As…" do once the user has chosen. They
/// run on a thread of their own (an import or an export of a large tree takes seconds), never
/// on the window's; an error they answer is shown in a dialog.
struct ScanFileActions {
  /// Imports one export file.
  std::function<Result<void>(const std::string& file)> open;
  /// The root path of the tree the page has selected, or empty.
  std::function<std::string()> selected;
  /// Writes the tree under `root` to `file`.
  std::function<Result<void>(const std::string& root, const std::string& file)> save;
  /// Whether the tree under `root` can be saved (scanned, finished): "Save Scan As…" is
  /// offered only then, looked at each time the menu opens. Without it, always offered.
  std::function<bool(const std::string& root)> canSave;
};

class DesktopWindow {
 public:
  /// Connects to the display. Fails, with the reason, when there is none.
  static Result<std::unique_ptr<DesktopWindow>> Open(WindowSettings settings);
  ~DesktopWindow();

  /// Shows the window centred, loads `address` and runs until the window is closed, Quit is
  /// called, or the process gets SIGINT or SIGTERM.
  void Run(const std::string& address);

  // Both may be called from any thread; the work is handed to the window's own thread.
  void SetClipboardText(std::string_view text);
  void Quit();
  /// Set before Run; without them the two menu items are left out.
  void SetScanFileActions(ScanFileActions actions);
  /// Speaks `code` from now on: the menu at once, choosers and dialogs when next opened. Any
  /// thread.
  void SetLanguage(std::string code);
  /// What the menu's "Empty Trash…" does (the page asks the user first). Set before Run;
  /// without it the item is left out.
  void SetEmptyTrashAction(std::function<void()> action);
  /// What a folder chosen in the menu's "Scan Folder…" (the system's folder chooser) or dropped
  /// on the window does, with its path; called on the window's thread. Set before Run; without
  /// it the item is left out and nothing can be dropped.
  void SetFolderAction(std::function<void(const std::string& folder)> action);

  /// The GTK side; public only so the window's C callbacks can reach it.
  struct Impl;

 private:
  explicit DesktopWindow(WindowSettings settings);
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvane
