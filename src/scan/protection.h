// Folders the walker leaves unopened: the macOS privacy-protected folders of the home folder,
// unless the process has Full Disk Access. On Linux nothing is protected.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

/// Decides which folders a walk must not open.
class ProtectionPolicy {
 public:
  virtual ~ProtectionPolicy() = default;
  /// Whether the walker must leave this folder unopened. Called for folder entries only.
  virtual bool IsProtected(std::string_view folderPath) const = 0;
};

/// The policy of this platform, shared by every scan of the process.
std::shared_ptr<const ProtectionPolicy> PlatformProtectionPolicy();

/// The Full Disk Access probe, asked afresh on every call (true on Linux).
bool HasFullDiskAccess();

/// The macOS rule, portable so it is tested everywhere: given a home folder and an access probe,
/// the probe is asked once, at the first test; without access the six folders under `home`
/// (Desktop, Documents, Downloads, Library, the Photos and Music libraries) and everything
/// below them are protected, compared without regard to case.
class HomeFolderPolicy : public ProtectionPolicy {
 public:
  HomeFolderPolicy(std::string home, bool (*probe)(std::string_view home));
  bool IsProtected(std::string_view folderPath) const override;

 private:
  void init() const;
  std::string home_;
  bool (*probe_)(std::string_view);
  mutable std::once_flag once_;
  mutable bool access_ = false;
  mutable std::vector<std::string> lowered_;
};

/// The probe: tries to open three files under `home`; true when one opens, false at the first
/// permission denial or when none exists. An empty home answers false.
bool ProbeFullDiskAccess(std::string_view home);

}  // namespace orvane
