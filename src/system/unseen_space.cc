#include "system/unseen_space.h"

#include <algorithm>
#include <set>
#include <utility>

#include "base/json_text.h"

namespace orvane {

bool IsDeletedTarget(std::string_view linkTarget) {
  constexpr std::string_view kMark = " (deleted)";
  // A deleted file's path is absolute; sockets, pipes and anonymous files ("anon_inode:...",
  // "/memfd:x (deleted)") are not files of a volume. memfd's are on no block device, so the
  // device check drops them; the path check drops the rest.
  return linkTarget.size() > kMark.size() && linkTarget.front() == '/' &&
         linkTarget.ends_with(kMark);
}

std::string ProgramName(std::string_view commText) {
  auto end = commText.find('\n');
  return std::string(commText.substr(0, end));
}

std::vector<HeldOpenFile> HeldOpenOnDevice(const std::vector<HeldOpenFile>& all, uint64_t device) {
  std::vector<HeldOpenFile> out;
  std::set<uint64_t> seen;
  for (const HeldOpenFile& f : all) {
    if (f.device != device || !seen.insert(f.inode).second) continue;
    out.push_back(f);
  }
  // Largest first; among equals, the order they were found in.
  std::stable_sort(out.begin(), out.end(),
                   [](const HeldOpenFile& a, const HeldOpenFile& b) { return a.size > b.size; });
  return out;
}

UnseenSpace ExplainUnseenSpace(std::string path, uint64_t used, uint64_t found,
                               std::vector<HeldOpenFile> heldOpen, uint64_t unreadableFolders,
                               std::vector<VolumeSnapshot> snapshots) {
  UnseenSpace u;
  u.path = std::move(path);
  u.used = used;
  u.found = found;
  // More found than used happens on a volume that changed since its scan: nothing is missing.
  u.notFound = used > found ? used - found : 0;
  u.heldOpen = std::move(heldOpen);
  for (const HeldOpenFile& f : u.heldOpen) u.heldOpenSize += f.size;
  u.unreadableFolders = unreadableFolders;
  u.snapshots = std::move(snapshots);
  uint64_t explained = u.heldOpenSize;
  for (const VolumeSnapshot& s : u.snapshots) explained += s.size;
  u.rest = u.notFound > explained ? u.notFound - explained : 0;
  return u;
}

std::string UnseenSpaceToJson(const UnseenSpace& u) {
  JsonWriter w;
  w.BeginObject();
  w.Key("path").String(u.path);
  w.Key("used").Uint(u.used);
  w.Key("found").Uint(u.found);
  w.Key("notFound").Uint(u.notFound);
  w.Key("heldOpen").BeginArray();
  for (const HeldOpenFile& f : u.heldOpen) {
    w.BeginObject();
    w.Key("program").String(f.program);
    w.Key("pid").Int(f.pid);
    w.Key("size").Uint(f.size);
    w.EndObject();
  }
  w.EndArray();
  w.Key("heldOpenSize").Uint(u.heldOpenSize);
  w.Key("unreadableFolders").Uint(u.unreadableFolders);
  w.Key("snapshots").BeginArray();
  for (const VolumeSnapshot& s : u.snapshots) {
    w.BeginObject();
    w.Key("name").String(s.name);
    w.Key("size").Uint(s.size);
    w.EndObject();
  }
  w.EndArray();
  w.Key("rest").Uint(u.rest);
  w.EndObject();
  return w.Take();
}

}  // namespace orvane
