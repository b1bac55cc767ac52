/*
 * Turns a small record of user choices into JSON and back, and works out which folder its file
 * belongs in. Loading reads the whole file and falls back to empty defaults when it does not
 * parse; saving writes the new text to a temporary file and renames that into place. The parser
 * and the writer must agree on the two keys. With an empty file name both do nothing and report no
 * error.
 */
#include "app/user_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/json_text.h"

namespace orvane {

// Home must be an absolute path too, or it counts as unknown. With macos false, xdgConfigHome
// "conf" and home "/home/u" the answer is "/home/u/.config/orvane-brimlow".
std::string ConfigFolderFor(bool macos, const char* xdgConfigHome, const char* home) {
  const bool haveHome = home && *home == '/';
  if (macos)
    return haveHome ? std::string(home) + "/Library/Application Support/orvane-brimlow" : "";
  if (xdgConfigHome && *xdgConfigHome == '/') return std::string(xdgConfigHome) + "/orvane-brimlow";
  return haveHome ? std::string(home) + "/.config/orvane-brimlow" : "";
}

std::string ConfigFolder() {
#ifdef __APPLE__
  constexpr bool kMacos = true;
#else
  constexpr bool kMacos = false;
#endif
  return ConfigFolderFor(kMacos, std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

void RememberFolder(UserSettings& settings, const std::string& folder) {
  auto& list = settings.recentFolders;
  // Erasing first keeps the folder single: with A, B, C held, remembering B gives B, A, C.
  std::erase(list, folder);
  list.insert(list.begin(), folder);
  if (list.size() > kMaxRecentFolders) list.resize(kMaxRecentFolders);
}

std::string SettingsJson(const UserSettings& settings) {
  JsonWriter w;
  w.BeginObject().Key("exclusions").BeginArray();
  for (const auto& p : settings.exclusions) w.String(p);
  w.EndArray().Key("recentFolders").BeginArray();
  for (const auto& f : settings.recentFolders) w.String(f);
  w.EndArray().EndObject();
  return w.Take();
}

Result<UserSettings> ParseSettings(const std::string& text) {
  nlohmann::json doc;
  try {
    doc = ParseJson(text);
  } catch (const JsonParseError& e) {
    return Error{std::string("not JSON: ") + e.what()};
  }
  if (!doc.is_object()) return Error{"not a JSON object"};
  UserSettings s;
  // A missing key leaves its list empty, but a value of the wrong type fails the whole parse, so
  // Load never answers with half-read settings.
  auto list = [&](const char* key, std::vector<std::string>& out) -> Result<void> {
    auto it = doc.find(key);
    if (it == doc.end()) return Ok();
    if (!it->is_array()) return Error{std::string("\"") + key + "\" is not a list"};
    for (const auto& v : *it) {
      if (!v.is_string())
        return Error{std::string("\"") + key + "\" holds a value that is not text"};
      out.push_back(v.get<std::string>());
    }
    return Ok();
  };
  if (auto ok = list("exclusions", s.exclusions); !ok) return Error{ok.error()};
  if (auto ok = list("recentFolders", s.recentFolders); !ok) return Error{ok.error()};
  // The latest come first, so cutting the tail loses the oldest.
  if (s.recentFolders.size() > kMaxRecentFolders) s.recentFolders.resize(kMaxRecentFolders);
  return s;
}

UserSettings SettingsStore::Load(std::string* note) const {
  if (file_.empty()) return {};
  std::ifstream in(file_, std::ios::binary);
  if (!in) return {};  // never saved yet
  std::stringstream text;
  text << in.rdbuf();
  auto parsed = ParseSettings(text.str());
  if (parsed) return *std::move(parsed);
  const std::string aside = file_ + ".damaged";
  std::error_code ec;
  // The error_code form does not throw, so a failed rename still ends in the defaults and only
  // changes the wording of the note.
  std::filesystem::rename(file_, aside, ec);
  if (note) {
    *note =
        "the settings file " + file_ + " is damaged (" + parsed.error() + "); " +
        (ec ? "it could not be set aside (" + ec.message() + ")" : "it was set aside as " + aside) +
        ", and the defaults are used";
  }
  return {};
}

Result<void> SettingsStore::Save(const UserSettings& settings) const {
  if (file_.empty()) return Ok();
  const std::filesystem::path file(file_);
  std::error_code ec;
  const auto folder = file.parent_path();
  if (!std::filesystem::is_directory(folder, ec)) {
    std::filesystem::create_directories(folder, ec);
    if (ec) return Error{"cannot make " + folder.string() + ": " + ec.message()};
    ::chmod(folder.c_str(), 0700);
  }
  const std::string temp = file_ + ".new";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return Error{"cannot write " + temp + ": " + std::strerror(errno)};
  ::fchmod(fd, 0600);  // an older leftover keeps its mode through O_CREAT
  const std::string text = SettingsJson(settings) + "\n";
  size_t done = 0;
  // write may take only part of the text, so the loop goes on from done; a call interrupted by a
  // signal is tried again.
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Kept aside, since close and unlink may overwrite errno before the message is built.
      const int error = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      return Error{"cannot write " + temp + ": " + std::strerror(error)};
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    ::unlink(temp.c_str());
    return Error{"cannot write " + temp + ": " + std::strerror(errno)};
  }
  // Until this succeeds the old settings stay whole under their own name; the temporary file lies
  // in the same folder because rename cannot cross file systems.
  if (::rename(temp.c_str(), file_.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return Error{"cannot replace " + file_ + ": " + std::strerror(error)};
  }
  return Ok();
}

}  // namespace orvane
