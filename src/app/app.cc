#include "app/app.h"

#include <system_error>
#include <thread>

#include "scan/protection.h"
#include "scan/treemap_query.h"
#include "system/shell_actions.h"
#include "system/volumes.h"

namespace orvane {

std::shared_ptr<App> App::NewApp() {
  // The engine reads no mount table: the system layer's list of pseudo file systems and
  // automount points is handed to it, as the protection policy is.
  return std::make_shared<App>(std::make_shared<Scanner>(nullptr, PseudoFileSystemDevices));
}

App::App(std::shared_ptr<Scanner> scanner) : scanner_(std::move(scanner)) {}

App::~App() = default;

void App::startup(ShellContext ctx) {
  std::lock_guard lock(ctxMu_);
  ctx_ = std::move(ctx);
}

ShellContext App::context() {
  std::lock_guard lock(ctxMu_);
  return ctx_;
}

void App::startScan(const std::string& path) {
  // The task reads the scanner and the context now and owns its share of both, so it never
  // depends on this App still being there.
  auto scanner = scanner_;
  auto ctx = context();
  auto scans = scans_;
  {
    std::lock_guard lock(scans->mu);
    ++scans->running;
  }
  auto finished = [scans] {
    std::lock_guard lock(scans->mu);
    if (--scans->running == 0) scans->idle.notify_all();
  };
  try {
    std::thread([scanner, ctx, path, finished] {
      // The scan's outcome reaches the page through its events only.
      (void)scanner->ScanDrive(ctx, path);
      finished();
    }).detach();
  } catch (const std::system_error&) {
    finished();
    throw;
  }
}

void App::WaitForBackgroundScans() {
  std::unique_lock lock(scans_->mu);
  scans_->idle.wait(lock, [&] { return scans_->running == 0; });
}

void App::CancelScan() { scanner_->CancelScan(); }

Result<void> App::CopyToClipboard(const std::string& text) {
  if (auto shell = context().shell) shell->SetClipboardText(text);
  return Ok();
}

Result<std::vector<DriveInfo>> App::GetDrives() {
  auto scanner = scanner_;
  return orvane::GetDrives([&](const std::string& path) { return scanner->IsDriveScanned(path); });
}

Result<RawJson> App::GetFolderContents(const std::string& path) {
  auto json = scanner_->GetFolderContentsJson(path);
  if (!json) return Error{json.error()};
  return RawJson{std::move(*json)};
}

std::string App::GetParentPath(const std::string& path) { return orvane::GetParentPath(path); }

Result<RawJson> App::GetTreemap(const std::string& path, int depth, int tileBudget) {
  auto found = scanner_->FindFolder(path);
  if (!found) return Error{found.error()};
  const auto& [tree, id] = *found;
  return RawJson{TreemapJson(*tree, id, path, {.depth = depth, .tileBudget = tileBudget})};
}

std::string App::GetPlatform() { return orvane::GetPlatform(); }

std::string App::GetSystemLanguage() { return detectSystemLanguage(); }

bool App::HasFullDiskAccess() { return orvane::HasFullDiskAccess(); }

bool App::IsDriveScanned(const std::string& drivePath) {
  return scanner_->IsDriveScanned(drivePath);
}

bool App::IsElevated() { return orvane::IsElevated(); }

Result<void> App::MoveToTrash(const std::string& path) { return moveToTrash(path); }

Result<void> App::OpenFile(const std::string& path) { return openFile(path); }

void App::OpenFullDiskAccessSettings() { openFullDiskAccessSettings(); }

Result<void> App::OpenInExplorer(const std::string& path) { return openInExplorer(path); }

Result<void> App::RelaunchElevated() {
  auto started = relaunchElevated();
  if (!started) return started;
  if (auto shell = context().shell) shell->Quit();
  return Ok();
}

Result<void> App::RescanDrive(const std::string& drivePath) {
  scanner_->InvalidateCache(drivePath);
  startScan(drivePath);
  return Ok();
}

Result<RawJson> App::ScanFolder(const std::string& drivePath) {
  if (scanner_->IsDriveScanned(drivePath)) return GetFolderContents(drivePath);
  if (scanner_->IsDriveScanning(drivePath)) {
    // The partial tree's listing; a failure here only means there is nothing to show yet.
    auto partial = GetFolderContents(drivePath);
    return partial ? std::move(partial) : Result<RawJson>(RawJson{"null"});
  }
  startScan(drivePath);
  return RawJson{"null"};
}

std::string App::ScanningDrive() { return scanner_->ScanningDrive(); }

}  // namespace orvane
