// App: the user's settings (exclusion patterns, chosen folders) and the folder completion.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/app.h"
#include "base/json_text.h"
#include "base/path.h"

namespace orvane {

namespace {

// Applied to the matches after they are sorted, so it bounds the answer and not the number of
// entries read from the folder.
constexpr size_t kMaxSubfolders = 100;

}  // namespace

// Loading and parsing run before the lock is taken, and the store, the settings and the rules are
// then replaced under one lock, so a reader never sees the rules of one load beside the settings
// of another. The store must not be null: it is used at once.
void App::SetSettingsStore(std::shared_ptr<SettingsStore> store) {
  std::string note;
  UserSettings loaded = store->Load(&note);
  if (!note.empty()) std::fprintf(stderr, "Note: %s\n", note.c_str());
  auto rules = ExclusionRules::Parse(loaded.exclusions);
  if (!rules) {
    // Written by hand or by a newer version: the patterns this version cannot read are not
    // applied, and say so; the file keeps them.
    std::fprintf(stderr, "Note: the kept exclusions are not used: %s\n", rules.error().c_str());
  }
  std::lock_guard lock(settingsMu_);
  settingsStore_ = std::move(store);
  settings_ = std::move(loaded);
  // A null pointer stands for no exclusions, whether the list is empty or could not be parsed.
  exclusionRules_ = rules && !rules->empty()
                        ? std::make_shared<const ExclusionRules>(std::move(*rules))
                        : nullptr;
}

std::shared_ptr<const ExclusionRules> App::exclusions() {
  std::lock_guard lock(settingsMu_);
  return exclusionRules_;
}

// Copies the store's pointer under the lock and writes with the lock released, so readers of the
// settings do not wait for the save. The copy keeps the store alive if SetSettingsStore replaces
// it meanwhile. A store must have been set before the first call.
Result<void> App::saveSettings(const UserSettings& settings) {
  std::shared_ptr<SettingsStore> store;
  {
    std::lock_guard lock(settingsMu_);
    store = settingsStore_;
  }
  return store->Save(settings);
}

RawJson App::GetSettings() {
  std::lock_guard lock(settingsMu_);
  // The added member begins with a comma, which relies on SettingsJson giving an object that has
  // at least one member: {"a":1} becomes {"a":1,"configFile":"..."}.
  std::string json = SettingsJson(settings_);
  json.pop_back();  // the closing brace
  json += ",\"configFile\":";
  AppendJsonString(json, settingsStore_->file());
  json += '}';
  return RawJson{std::move(json)};
}

// The whole list is checked and parsed before anything changes, so one bad pattern refuses all of
// them and leaves the earlier exclusions in force.
Result<void> App::SetExclusions(const nlohmann::json& patterns) {
  if (!patterns.is_array()) return Error{"the exclusions must be a list of patterns"};
  std::vector<std::string> list;
  for (const auto& p : patterns) {
    if (!p.is_string()) return Error{"the exclusions must be a list of patterns"};
    list.push_back(p.get<std::string>());
  }
  auto rules = ExclusionRules::Parse(list);
  if (!rules) return Error{rules.error()};
  UserSettings next;
  {
    std::lock_guard lock(settingsMu_);
    next = settings_;
  }
  // Copied, not moved: the same list goes into settings_ once the save has succeeded.
  next.exclusions = list;
  // Kept first: a setting that cannot be kept is refused rather than lost at the next start.
  if (auto saved = saveSettings(next); !saved) return saved;
  // Only the exclusions are written back, not the whole of next: the lock was free during the
  // save, and a folder remembered in that time must stay in settings_.
  std::lock_guard lock(settingsMu_);
  settings_.exclusions = std::move(list);
  exclusionRules_ =
      rules->empty() ? nullptr : std::make_shared<const ExclusionRules>(std::move(*rules));
  return Ok();
}

// What is remembered and returned is the root ScanRoot gives for the checked path, so a caller
// should go on with the answer and not with the text it passed.
Result<std::string> App::ChooseFolder(const std::string& path) {
  auto checked = CheckedPath::Check(path);
  if (!checked) return Error{checked.error()};
  auto root = Scanner::ScanRoot(checked->str());
  if (!root) return Error{root.error()};
  UserSettings next;
  {
    std::lock_guard lock(settingsMu_);
    next = settings_;
  }
  RememberFolder(next, *root);
  // The choice is made even when it cannot be kept for the next start.
  if (auto saved = saveSettings(next); !saved)
    std::fprintf(stderr, "Note: %s\n", saved.error().c_str());
  std::lock_guard lock(settingsMu_);
  // Remembered a second time, in the live settings, since assigning next would undo exclusions set
  // while the save ran.
  RememberFolder(settings_, *root);
  return *root;
}

// Unlike ChooseFolder, a failed save is returned and the folder stays in the list in memory. A
// path that is not in the list still causes a save and succeeds.
Result<void> App::ForgetFolder(const std::string& path) {
  auto checked = CheckedPath::Check(path);
  if (!checked) return Error{checked.error()};
  UserSettings next;
  {
    std::lock_guard lock(settingsMu_);
    next = settings_;
  }
  const std::string& clean = checked->str();
  std::erase(next.recentFolders, clean);
  if (auto saved = saveSettings(next); !saved) return saved;
  std::lock_guard lock(settingsMu_);
  std::erase(settings_.recentFolders, clean);
  return Ok();
}

// Completes a partly typed folder name: with the prefix "Do", a folder /srv holding Docs,
// Downloads and the file Done gives /srv/Docs and /srv/Downloads. The match is by bytes, so case
// counts, and an empty prefix matches hidden folders too.
Result<RawJson> App::ListSubfolders(const std::string& path, const std::string& prefix) {
  auto checked = CheckedPath::Check(path);
  if (!checked) return Error{checked.error()};
  if (prefix.find('/') != std::string::npos || prefix.find('\0') != std::string::npos)
    return Error{"a name cannot hold \"/\" or a NUL byte"};
  const std::string& folder = checked->str();
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Error{"cannot list " + folder + ": " + std::strerror(errno)};
  // From here the stream owns the descriptor and closedir closes both; only when fdopendir fails
  // must it be closed by hand.
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return Error{"cannot list " + folder + ": " + std::strerror(errno)};
  }
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir)) {
    std::string_view name = e->d_name;
    if (name == "." || name == ".." || !name.starts_with(prefix)) continue;
    bool isDir = e->d_type == DT_DIR;
    // Some file systems do not report the type in the entry, so it is asked for relative to the
    // open folder. Not following links keeps this in step with the test above, where a link to a
    // folder is not DT_DIR either.
    if (e->d_type == DT_UNKNOWN) {
      struct stat st;
      isDir = ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    if (isDir) names.emplace_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  // Cut only after sorting: of 150 matches the first 100 by name are kept, not whichever 100
  // readdir gave first.
  if (names.size() > kMaxSubfolders) names.resize(kMaxSubfolders);
  JsonWriter w;
  w.BeginArray();
  // The root already ends in a slash: without this case, usr would come out as //usr.
  const std::string base = folder == "/" ? "/" : folder + "/";
  for (const auto& n : names) w.String(base + n);
  w.EndArray();
  return RawJson{w.Take()};
}

// Makes the same two checks ExportScan starts with, but writes nothing.
bool App::CanSaveScan(const std::string& drivePath) {
  return CheckedPath::Check(drivePath).ok() && exportPlan(drivePath).ok();
}

Result<void> App::ExportScan(const std::string& drivePath, const ExportSink& sink) {
  if (auto checked = CheckedPath::Check(drivePath); !checked) return Error{checked.error()};
  auto plan = exportPlan(drivePath);
  if (!plan) return Error{plan.error()};
  return ExportTree(*plan->tree, plan->info, sink);
}

// /srv/data gives data-scan.json; the root has no last component and gives scan.json.
std::string App::SaveScanName(const std::string& drivePath) {
  std::string base = std::filesystem::path(CleanPath(drivePath)).filename().string();
  return (base.empty() ? std::string("scan") : base + "-scan") + ".json";
}

// The event's arguments travel as a JSON array, here with the folder as its single element.
void App::AnnounceChosenFolder(const std::string& folder) {
  std::string args = "[";
  AppendJsonString(args, folder);
  args += ']';
  context().Emit("folder:chosen", args);
}

// The kept patterns in settings_ and exclusionRules_ are not touched: leaving them out concerns
// this one scan.
Result<void> App::ScanWithoutExclusions(const std::string& path) {
  auto checked = CheckedPath::Check(path);
  if (!checked) return Error{checked.error()};
  if (auto ok = checkDiskAction(*checked); !ok) return ok;
  auto root = Scanner::ScanRoot(checked->str());
  if (!root) return Error{root.error()};
  startScan(*root, false);
  return Ok();
}

}  // namespace orvane
