// The self-update service: asks the update server for the latest version, installs a newer one
// over the running executable, and restarts into it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/page_host.h"
#include "base/result.h"
#include "update/http_client.h"
#include "update/manifest.h"

namespace orvane {

/// The key of this build's download in the manifest: "darwin" on macOS, "linux" on Linux.
std::string_view UpdatePlatformKey();

/// The answer of GetUpdateInfo.
struct UpdateInfo {
  bool available = false;  // a manifest is held and its version is newer than ours
  std::string currentVersion;
  std::string latestVersion;  // empty while no manifest is held
};

/// {"available":…,"current_version":…,"latest_version":…}
std::string ToJson(const UpdateInfo& info);
void AppendJson(std::string& out, const UpdateInfo& info);

/// Everything the program fixes at build time, open to tests.
struct UpdateOptions {
  /// The update server's https origin, with its trailing slash.
  std::string baseUrl = ORVANE_UPDATE_BASE_URL;
  /// This program's version.
  std::string currentVersion = ORVANE_APP_VERSION;
  /// Which entry of the manifest holds our download; also the name in "no update available".
  std::string platform = std::string(UpdatePlatformKey());
  /// The file an update replaces; empty: the running executable.
  std::string targetPath;
  /// Whether the user may replace files in a folder; null: FolderWritableByUser. A file the
  /// user cannot replace, or one under /usr or /opt, is left to the package manager.
  std::function<bool(const std::string& folder)> folderWritable;
  /// What RestartApp starts; empty: the running executable, with no arguments.
  std::vector<std::string> restartArgv;
  /// Trust only this CA bundle instead of the system's store (tests); ignored when `http` is set.
  std::string caFile;
  /// The HTTP client; null: libcurl.
  std::shared_ptr<HttpClient> http;
  HttpLimits manifestLimits{.connect = std::chrono::seconds(10), .total = std::chrono::seconds(20)};
  HttpLimits downloadLimits{.connect = std::chrono::seconds(10),
                            .lowSpeedBytesPerSecond = 1024,
                            .lowSpeedTime = std::chrono::seconds(30)};
};

/// Bound to the page. Every method may be called from any thread, overlapping with the others.
class UpdateService {
 public:
  UpdateService() : UpdateService(UpdateOptions{}) {}
  explicit UpdateService(UpdateOptions options);

  /// Keeps the host context, through which the service reports its status and quits.
  void Startup(HostContext ctx);

  std::string GetCurrentVersion() const;
  /// Fetches the manifest and keeps it; true when its version is newer than ours.
  Result<bool> CheckForUpdates();
  /// The kept manifest's version; empty before the first successful check.
  std::string GetLatestVersion();
  UpdateInfo GetUpdateInfo();
  /// Downloads the kept manifest's file for this platform, checks it and installs it.
  Result<void> ApplyUpdate();
  /// Check, install and restart, reporting each step as "update:status".
  Result<void> CheckAndApplyUpdate();
  /// Starts the executable anew and asks the host to quit.
  Result<void> RestartApp();

  /// True when the system's package manager owns the program's file (OwnedByPackageManager,
  /// decided once, when the service is made): the service then never replaces it, and a
  /// check at start ends as "up-to-date" without asking the server. Not bound.
  bool UpdatesFromPackageManager() const { return packageManaged_; }

  /// The application is ending: waits for an install or restart already under way (a few
  /// renames; a torn install would leave no program under its name) and refuses every later
  /// one. Nothing else is waited for: a download in flight ends with the process. The end of
  /// the host context's life has the same effect on installs that have not begun. Not bound.
  void EndInstalls();

 private:
  std::shared_ptr<const versionManifest> storedManifest();
  HostContext context();
  void emitStatus(std::string_view status);
  void emitStatus(std::string_view status, std::string_view detail);

  const UpdateOptions options_;
  const std::shared_ptr<HttpClient> http_;
  const bool packageManaged_;

  std::mutex manifestMu_;
  /// The manifest of the last successful check; replaced whole, never changed.
  std::shared_ptr<const versionManifest> manifest_;

  std::mutex contextMu_;
  HostContext context_;

  /// Held while a file is installed or the new program started, so the end of the application
  /// falls before or after one, never inside it.
  std::mutex installMu_;
  bool installsEnded_ = false;  // guarded by installMu_
};

}  // namespace orvane
