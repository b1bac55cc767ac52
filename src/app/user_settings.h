// The settings a user makes on the page and finds again at the next start: the exclusion
// patterns and the folders last chosen for a scan. One small JSON file in the user's config
// folder, readable by its owner only, replaced whole so a reader never sees half of it.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace orvane {

/// The folder that keeps the user's settings, by the platform's rule: on macOS
/// ~/Library/Application Support/orvane-brimlow; elsewhere $XDG_CONFIG_HOME/orvane-brimlow when
/// that is an absolute path (the XDG rule: a relative one is ignored), else
/// ~/.config/orvane-brimlow. Empty when no home folder is known. Null texts are unset variables.
std::string ConfigFolderFor(bool macos, const char* xdgConfigHome, const char* home);
/// The same for this machine and its environment.
std::string ConfigFolder();

struct UserSettings {
  /// Exclusion patterns (scan/exclusions.h), in the order they are tried.
  std::vector<std::string> exclusions;
  /// Folders chosen for a scan, the latest first, at most kMaxRecentFolders.
  std::vector<std::string> recentFolders;
};

inline constexpr size_t kMaxRecentFolders = 10;

/// Puts `folder` first among the recent folders (once), keeping at most kMaxRecentFolders.
void RememberFolder(UserSettings& settings, const std::string& folder);

class SettingsStore {
 public:
  /// Keeps the settings in `file`; with an empty name they last for this run only.
  explicit SettingsStore(std::string file) : file_(std::move(file)) {}

  const std::string& file() const { return file_; }

  /// The kept settings, or the defaults (nothing excluded, no recent folder) when there is no
  /// file. A file that cannot be read as settings is set aside, renamed to FILE.damaged (an
  /// older one replaced), so the next save does not destroy what the user may want back;
  /// `note` then says so in one line, and the defaults are answered.
  UserSettings Load(std::string* note) const;
  /// Writes the settings: a new file beside the old one, mode 0600, flushed to disk and
  /// renamed over it; the folder is made (0700) when missing.
  Result<void> Save(const UserSettings& settings) const;

 private:
  std::string file_;
};

/// The settings as the file and the page hold them: {"exclusions": [...], "recentFolders":
/// [...]}.
std::string SettingsJson(const UserSettings& settings);
/// Reads SettingsJson's form; fails with what is wrong. Unknown keys are ignored, so a newer
/// version's file still reads.
Result<UserSettings> ParseSettings(const std::string& text);

}  // namespace orvane
