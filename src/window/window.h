// The desktop window: a GTK 3 window whose WebKitGTK web view shows the page from the bridge.
// Built only into orvane-brimlow (window_gtk.cc), so the core library and the browser program
// do not need GTK.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvane {

struct WindowSettings {
  std::string title = "Orvane Brimlow";
  int width = 1100;
  int height = 700;
  /// Red, green and blue on 0..255; alpha on 0..1.
  int red = 255, green = 255, blue = 255;
  double alpha = 1;
  std::string aboutMessage = "Disk space analyzer";
  /// The About dialog's icon, a PNG.
  std::string_view iconPng;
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

  /// The GTK side; public only so the window's C callbacks can reach it.
  struct Impl;

 private:
  explicit DesktopWindow(WindowSettings settings);
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvane
