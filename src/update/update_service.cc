/*
 * Checks the server for a newer version, installs it over the program's file and starts the new
 * copy. A successful check stores the manifest that the version queries and ApplyUpdate read, so
 * an apply needs a check before it. CheckAndApplyUpdate runs the whole sequence and reports its
 * progress as "update:status" events. Separate locks guard the host context, the manifest and the
 * install or restart step; no download runs under any of them. EndInstalls closes that last step.
 */
#include "update/update_service.h"

#include "base/json_text.h"
#include "system/executable_path.h"
#include "system/process.h"
#include "update/applier.h"
#include "update/checksum.h"
#include "update/ownership.h"
#include "update/version.h"

namespace orvane {
namespace {

// Joined directly to the base URL, which therefore has to end in its own slash.
constexpr std::string_view kServerFolder = "desktop/orvane-brimlow/";
constexpr const char* kQuitting = "the application is quitting";
constexpr const char* kPackageManaged = "this copy is updated by the system's package manager";

// An empty target means the running executable, as it does for ApplyExecutable, so the file judged
// here is the one that would be replaced.
bool packageManaged(const UpdateOptions& options) {
  std::string target = options.targetPath;
  if (target.empty()) {
    auto running = ExecutablePath();
    // A program that cannot tell where it is cannot replace itself either.
    if (!running) return true;
    target = *running;
  }
  return OwnedByPackageManager(
      target, options.folderWritable ? options.folderWritable : FolderWritableByUser);
}

}  // namespace

std::string ToJson(const UpdateInfo& info) {
  std::string out;
  AppendJson(out, info);
  return out;
}

void AppendJson(std::string& out, const UpdateInfo& info) {
  JsonWriter w;
  w.BeginObject()
      .Key("available")
      .Bool(info.available)
      .Key("current_version")
      .String(info.currentVersion)
      .Key("latest_version")
      .String(info.latestVersion)
      .EndObject();
  out += w.str();
}

// The later initialisers read options_ and not the moved-from parameter, so options_ has to be
// declared before them. Ownership is settled once here; a later change of the folder's permissions
// is not noticed.
UpdateService::UpdateService(UpdateOptions options)
    : options_(std::move(options)),
      http_(options_.http ? options_.http : MakeCurlHttpClient(options_.caFile)),
      packageManaged_(packageManaged(options_)) {}

void UpdateService::Startup(HostContext ctx) {
  std::lock_guard lock(contextMu_);
  context_ = std::move(ctx);
}

// Hands out a copy, so callers emit events or quit the host without holding the lock.
HostContext UpdateService::context() {
  std::lock_guard lock(contextMu_);
  return context_;
}

// The shared pointer keeps a caller's manifest alive and unchanged even when another check
// replaces the stored one meanwhile.
std::shared_ptr<const versionManifest> UpdateService::storedManifest() {
  std::lock_guard lock(manifestMu_);
  return manifest_;
}

// The event's arguments travel as a JSON array: ["checking"] here, and ["error","..."] from the
// form with a detail.
void UpdateService::emitStatus(std::string_view status) {
  JsonWriter w;
  w.BeginArray().String(status).EndArray();
  context().Emit("update:status", w.Take());
}

void UpdateService::emitStatus(std::string_view status, std::string_view detail) {
  JsonWriter w;
  w.BeginArray().String(status).String(detail).EndArray();
  context().Emit("update:status", w.Take());
}

std::string UpdateService::GetCurrentVersion() const { return options_.currentVersion; }

Result<bool> UpdateService::CheckForUpdates() {
  auto response = http_->Get(options_.baseUrl + std::string(kServerFolder) + "version.json",
                             options_.manifestLimits);
  if (!response) return Error{"failed to check for updates: " + response.error()};
  // The client returns any status as a response, so without this test an error page would be
  // parsed as a manifest.
  if (response->status != 200) {
    return Error{"update server returned " + std::to_string(response->status)};
  }
  auto decoded = decodeManifest(response->body);
  if (!decoded) return Error{"failed to parse version manifest: " + decoded.error()};
  auto manifest = std::make_shared<const versionManifest>(std::move(*decoded));
  // Compared before the pointer is moved into the member, which leaves the local one null. The
  // manifest is stored even when it is not newer, while a failed check leaves the previous one in
  // place.
  bool newer = compareVersions(manifest->version, options_.currentVersion) == 1;
  {
    std::lock_guard lock(manifestMu_);
    manifest_ = std::move(manifest);
  }
  return newer;
}

std::string UpdateService::GetLatestVersion() {
  auto manifest = storedManifest();
  return manifest ? manifest->version : std::string();
}

UpdateInfo UpdateService::GetUpdateInfo() {
  auto manifest = storedManifest();
  UpdateInfo info;
  info.currentVersion = options_.currentVersion;
  if (manifest) {
    info.latestVersion = manifest->version;
    info.available = compareVersions(manifest->version, options_.currentVersion) == 1;
  }
  return info;
}

Result<void> UpdateService::ApplyUpdate() {
  if (packageManaged_) return Error{kPackageManaged};
  auto manifest = storedManifest();
  if (!manifest) return Error{"no update checked yet, call CheckForUpdates first"};
  // Tested again because a manifest is stored after every successful check, whatever its version.
  if (compareVersions(manifest->version, options_.currentVersion) != 1) {
    return Error{"no newer version available"};
  }
  const platformInfo* entry = manifest->entryFor(options_.platform);
  // A platform absent from the document still has an entry with empty fields, so the empty
  // filename is what shows it.
  if (entry == nullptr || entry->filename.empty()) {
    return Error{"no update available for " + options_.platform};
  }

  auto response = http_->Get(options_.baseUrl + std::string(kServerFolder) + entry->filename,
                             options_.downloadLimits);
  if (!response) return Error{"failed to download update: " + response.error()};
  if (response->status != 200) {
    return Error{"download returned " + std::to_string(response->status)};
  }

  // An empty digest would check nothing; a file from the network never runs unchecked.
  if (entry->checksum.empty()) {
    return Error{"no checksum in manifest for " + options_.platform};
  }
  // The length is not tested here: "ab" decodes to one byte, which cannot equal a 32-byte digest,
  // so ApplyExecutable refuses it.
  auto digest = decodeHex(entry->checksum);
  if (!digest) return Error{"invalid checksum in manifest: " + digest.error()};

  // Taken only after the download, so EndInstalls waits at most for the file swap and not for the
  // network. Testing the flag under the lock means it cannot be set between the test and the swap.
  std::lock_guard install(installMu_);
  if (installsEnded_ || context().life->Cancelled()) return Error{kQuitting};
  ApplyResult applied = ApplyExecutable(response->body, *digest, options_.targetPath);
  if (applied.ok()) return Ok();
  if (applied.rollbackFailed()) {
    return Error{"update failed and rollback also failed: " + applied.rollbackError()};
  }
  return Error{"update failed (rolled back): " + applied.error()};
}

Result<void> UpdateService::CheckAndApplyUpdate() {
  emitStatus("checking");
  // The package manager brings the next version; this copy is as current as it can make it.
  if (packageManaged_) {
    emitStatus("up-to-date");
    return Ok();
  }
  // A failure is both emitted for listeners and returned to the caller.
  auto newer = CheckForUpdates();
  if (!newer) {
    emitStatus("error", newer.error());
    return Error{newer.error()};
  }
  if (!*newer) {
    emitStatus("up-to-date");
    return Ok();
  }
  emitStatus("downloading", GetLatestVersion());
  if (auto applied = ApplyUpdate(); !applied) {
    emitStatus("error", applied.error());
    return applied;
  }
  emitStatus("restarting");
  return RestartApp();
}

Result<void> UpdateService::RestartApp() {
  std::vector<std::string> argv = options_.restartArgv;
  if (argv.empty()) {
    auto path = ExecutablePath();
    if (!path) return Error{"failed to get executable path: " + path.error()};
    argv = {std::move(*path)};
  }
  {
    // A user who has quit gets no new copy of the program.
    std::lock_guard install(installMu_);
    // Shares the install lock, so once EndInstalls has returned no new process can be started from
    // here.
    if (installsEnded_ || context().life->Cancelled()) return Error{kQuitting};
    if (auto started = StartProcess(argv); !started) {
      return Error{"failed to start new process: " + started.error()};
    }
  }
  // The lock is released by now, so a quit that leads to EndInstalls does not find it held by this
  // call.
  if (auto ctx = context(); ctx.host) ctx.host->Quit();
  return Ok();
}

// Waits for a swap or process start already under way; later ones fail with the quitting error.
void UpdateService::EndInstalls() {
  std::lock_guard install(installMu_);
  installsEnded_ = true;
}

}  // namespace orvane
