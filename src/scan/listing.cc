#include "scan/listing.h"

#include <string_view>
#include <utility>

#include "base/decimal_text.h"
#include "base/json_text.h"
#include "scan/tree_compare.h"

namespace orvane {
namespace {

// One column of the compact listing: ,"key":[items].
void appendColumn(std::string& out, std::string_view key, const std::string& items) {
  out += ",\"";
  out += key;
  out += "\":[";
  out += items;
  out += ']';
}

// What every encoder needs of one live child, read once.
struct Listed {
  NodeId id;
  std::string_view name;
  FolderEntry figures;  // every field but name and path
  int flags;            // kListing* bits
};

// Calls `fn` for each child of `id` that was not moved to the Trash, in name order, and fills
// the listing's totals and counts into `head` (its entries are left alone). When comparing with
// `earlier`, each child carries its change since, and the earlier children gone since follow
// the live ones (in name order, with their earlier figures; counted in no total).
template <class Fn>
void forEachLive(const Tree& tree, NodeId id, FolderContents& head, const EarlierFolder* earlier,
                 Fn&& fn) {
  const Node& folder = tree.node(id);
  const uint32_t count = tree.childCount(folder);
  const Bytes total = folder.sizes();
  head.totalSize = total.disk;
  head.totalApparentSize = total.apparent;
  head.isPartial = !tree.complete();
  head.unreadableReason = ErrorReason(tree.unreadableError(id));
  const Tree* then = earlier ? earlier->tree : nullptr;
  if (count == 0 && !then) return;
  const double totalDisk = static_cast<double>(total.disk);
  Listed l{};
  FolderEntry& e = l.figures;
  e.compared = then != nullptr;
  // Fills `l` with what a listing shows of `child` of `t` (the tree listed, or the earlier one
  // for a gone entry).
  auto describe = [&](const Tree& t, NodeId child, const Node& n, bool anyUnreadable,
                      bool anyLinks) {
    const uint8_t f = t.flags(n);
    e.isDir = f & Tree::kDir;
    e.isRestricted = e.isDir && (f & Tree::kRestricted);
    const Bytes size = n.sizes();
    e.size = size.disk;
    e.apparentSize = size.apparent;
    e.pctParent = total.disk == 0 ? 0 : static_cast<double>(size.disk) / totalDisk * 100;
    e.itemCount = e.isDir ? t.liveChildCount(child) : 0;
    const int64_t time = t.modTime(child);
    e.isNotScanned = e.isDir && time == kNotWalkedTime;
    e.modTime = e.isNotScanned ? kZeroTime : time;
    e.isUnreadable = e.isDir && anyUnreadable && t.isUnreadable(child);
    e.isOtherVolume = e.isDir && t.isOtherVolume(child);
    e.linkCount = !e.isDir && anyLinks && (f & Tree::kLinked) ? t.linkCount(child) : 1;
    if (t.excluded().any()) {
      e.excludedBy = t.excluded().patternOf(child);
    } else if (!e.excludedBy.empty()) {
      e.excludedBy.clear();
    }
    l.flags =
        (e.isDir ? kListingFolder : 0) | (e.isRestricted ? kListingRestricted : 0) |
        (e.isUnreadable ? kListingUnreadable : 0) | (e.isOtherVolume ? kListingOtherVolume : 0) |
        (e.isNotScanned ? kListingNotScanned : 0) | (e.excludedBy.empty() ? 0 : kListingExcluded);
    l.id = child;
    l.name = t.name(n);
  };
  const bool anyUnreadable = tree.unreadableCount() > 0;
  const bool anyLinks = tree.hasHardLinks();
  std::vector<NodeId> gone;
  auto onGone = [&](NodeId g) { gone.push_back(g); };
  ChildMerge merge(then ? *then : tree, then ? earlier->folder : kNoNode);
  const NodeId first = count ? tree.firstChild(folder) : kNoNode;
  for (uint32_t i = 0; i < count; ++i) {
    const NodeId child = first + i;
    const Node& n = tree.node(child);
    if (n.removed()) continue;
    describe(tree, child, n, anyUnreadable, anyLinks);
    if (then) {
      const NodeId was = merge.Match(l.name, e.isDir, onGone);
      e.isNew = was == kNoNode;
      const SizeChange c = e.isNew ? SizeChange{} : ChangeBetween(tree, child, *then, was);
      e.change = c.disk;
      e.apparentChange = c.apparent;
    }
    ++(e.isDir ? head.folderCount : head.fileCount);
    fn(l);
  }
  if (!then) return;
  merge.Finish(onGone);
  const bool thenUnreadable = then->unreadableCount() > 0;
  const bool thenLinks = then->hasHardLinks();
  e.isNew = false;
  e.isGone = true;
  for (const NodeId g : gone) {
    describe(*then, g, then->node(g), thenUnreadable, thenLinks);
    e.pctParent = 0;
    e.change = -static_cast<int64_t>(e.size);
    e.apparentChange = -static_cast<int64_t>(e.apparentSize);
    l.flags |= kListingGone;
    fn(l);
  }
}

}  // namespace

FolderContents BuildFolderContents(const Tree& tree, NodeId id, const std::string& path,
                                   const EarlierFolder* earlier) {
  FolderContents c;
  c.path = path;
  c.entries.reserve(tree.childCount(tree.node(id)));
  forEachLive(tree, id, c, earlier, [&](const Listed& l) {
    FolderEntry& e = c.entries.emplace_back(l.figures);
    e.name.assign(l.name);
    e.path = tree.childPath(id, path, l.name);
  });
  return c;
}

void AppendFolderContentsJson(std::string& out, const Tree& tree, NodeId id,
                              const std::string& path, const EarlierFolder* earlier) {
  RefreshTimeZone();
  const uint32_t count = tree.childCount(tree.node(id));
  out.reserve(out.size() + 220 + size_t{count} * (260 + path.size()));
  out += "{\"path\":";
  AppendJsonString(out, path);
  out += ",\"entries\":[";
  const size_t open = out.size();
  // Every child path is the same prefix plus the name; the prefix ends at a "/" (or is empty),
  // so its escaped form can be written once and reused.
  std::string escapedPrefix;
  AppendJsonString(escapedPrefix, tree.childPath(id, path, ""));
  escapedPrefix.pop_back();  // the closing quote
  FolderContents head;
  forEachLive(tree, id, head, earlier, [&](const Listed& l) {
    if (out.size() != open) out += ',';
    out += "{\"name\":";
    AppendJsonString(out, l.name);
    out += ",\"path\":";
    out += escapedPrefix;
    const size_t mark = out.size();
    AppendJsonString(out, l.name);
    out.erase(mark, 1);  // the name's opening quote: it continues the prefix
    AppendEntryFields(out, l.figures);
  });
  if (out.size() == open) {
    out.replace(open - 1, 1, "null");  // no entry, or every one was removed
  } else {
    out += ']';
  }
  AppendContentsTail(out, head);
}

std::string FolderContentsJson(const Tree& tree, NodeId id, const std::string& path,
                               const EarlierFolder* earlier) {
  std::string out;
  AppendFolderContentsJson(out, tree, id, path, earlier);
  return out;
}

std::string FolderListingJson(const Tree& tree, NodeId id, const std::string& path,
                              const EarlierFolder* earlier) {
  const uint32_t count = tree.childCount(tree.node(id));
  std::string names, flags, sizes, apparent, items, times, links, changes, apparentChanges;
  names.reserve(size_t{count} * 24);
  flags.reserve(size_t{count} * 2);
  sizes.reserve(size_t{count} * 8);
  apparent.reserve(size_t{count} * 8);
  items.reserve(size_t{count} * 2);
  times.reserve(size_t{count} * 11);
  links.reserve(size_t{count} * 2);
  std::string excludedBy;  // row index -> pattern, for the rows an exclusion left out
  size_t row = 0;
  FolderContents head;
  bool first = true;
  forEachLive(tree, id, head, earlier, [&](const Listed& l) {
    const FolderEntry& e = l.figures;
    if (!e.excludedBy.empty()) {
      excludedBy += excludedBy.empty() ? "{\"" : ",\"";
      AppendDecimal(excludedBy, row);
      excludedBy += "\":";
      AppendJsonString(excludedBy, e.excludedBy);
    }
    ++row;
    if (!first) {
      names += ',';
      flags += ',';
      sizes += ',';
      apparent += ',';
      items += ',';
      times += ',';
      links += ',';
      if (e.compared) {
        changes += ',';
        apparentChanges += ',';
      }
    }
    first = false;
    AppendJsonString(names, l.name);
    AppendDecimal(flags, static_cast<uint64_t>(l.flags));
    AppendDecimal(sizes, e.size);
    AppendDecimal(apparent, e.apparentSize);
    AppendDecimal(items, static_cast<uint64_t>(e.itemCount));
    if (e.modTime == kZeroTime) {
      times += "null";
    } else {
      AppendDecimal(times, e.modTime);
    }
    AppendDecimal(links, e.linkCount);
    if (!e.compared) return;
    if (e.isNew) {
      changes += "null";
      apparentChanges += "null";
    } else {
      AppendDecimal(changes, e.change);
      AppendDecimal(apparentChanges, e.apparentChange);
    }
  });
  std::string out;
  out.reserve(names.size() + flags.size() + sizes.size() + apparent.size() + items.size() +
              times.size() + links.size() + changes.size() + apparentChanges.size() +
              2 * path.size() + 300);
  out += "{\"path\":";
  AppendJsonString(out, path);
  out += ",\"prefix\":";
  AppendJsonString(out, tree.childPath(id, path, ""));
  // The columns, one array each.
  const std::pair<std::string_view, const std::string*> columns[] = {
      {"names", &names},      {"flags", &flags},
      {"sizes", &sizes},      {"apparentSizes", &apparent},
      {"itemCounts", &items}, {"modTimes", &times},
      {"linkCounts", &links}};
  for (const auto& [key, column] : columns) appendColumn(out, key, *column);
  if (earlier && earlier->tree) {
    appendColumn(out, "changes", changes);
    appendColumn(out, "apparentChanges", apparentChanges);
  }
  if (!excludedBy.empty()) {
    out += ",\"excludedBy\":";
    out += excludedBy;
    out += '}';
  }
  AppendContentsTail(out, head);
  return out;
}

}  // namespace orvane
