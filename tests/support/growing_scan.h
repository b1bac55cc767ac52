// A tree to query while a scan fills it: the queries read what other threads are writing (the
// race tests under ThreadSanitizer), and every answer along the way must hold together.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "scan/scan_fixtures.h"
#include "scan/scanner.h"
#include "scan/walker.h"
#include "support/walk_gate.h"

namespace orvane::testing {

/// 20 folders d0..d19 below `root`, each of 10 folders e0..e9 of 10 files f0.mp3..f9.mp3; file
/// f holds `bytes(f)` bytes.
inline void MakeManyFolders(const std::string& root, const std::function<size_t(int)>& bytes) {
  for (int a = 0; a < 20; ++a) {
    MakeDir(root + "/d" + std::to_string(a));
    for (int b = 0; b < 10; ++b) {
      const std::string sub = root + "/d" + std::to_string(a) + "/e" + std::to_string(b);
      MakeDir(sub);
      for (int f = 0; f < 10; ++f) WriteFile(sub + "/f" + std::to_string(f) + ".mp3", bytes(f));
    }
  }
}

struct GrowingScan {
  std::unique_ptr<Scanner> scanner;  // its scan of the root is done
  int looks = 0;                     // how many looks found the tree
};

/// Scans `root` with two walks and calls `look` on the tree of `root` as it grows, again and
/// again until the scan is done. The scan waits at its first e5 folders until the first look,
/// so at least one comes while the tree grows, however fast the scan runs.
inline GrowingScan ScanWhileLooking(const std::string& root,
                                    const std::function<void(const Tree&, NodeId)>& look) {
  auto gate = std::make_shared<WalkGate>("e5");
  GrowingScan out{std::make_unique<Scanner>(gate, std::make_shared<WalkPool>(2))};
  Scanner& scanner = *out.scanner;
  auto observer = std::make_shared<RecordingObserver>();
  std::thread scan([&] { (void)scanner.ScanDrive(ScanContext{observer}, root); });
  gate->WaitUntilHeld();
  for (bool first = true; first || !scanner.IsDriveScanned(root); first = false) {
    if (!first) gate->Open();
    auto found = scanner.FindFolder(root);
    if (!found.ok()) continue;
    look(*found->first, found->second);
    ++out.looks;
  }
  scan.join();
  return out;
}

}  // namespace orvane::testing
