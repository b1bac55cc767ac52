/*
 * Compiles exclusion patterns into rules and tests a walk's entries against them. Parsing splits a
 * pattern at "/" into parts and each part at `*` into segments of atoms; matching runs the same
 * leftmost placement at two levels, segments within a name and runs of parts within a path. A
 * rule's index is its place in the list given to Parse, and that index is what Match returns, what
 * a mark stores and what patternOf turns back into text. StoreIfExcluded ties the two halves
 * together: it asks the rules, then fills in the node and marks it.
 */
#include "scan/exclusions.h"

#include "base/utf8.h"
#include "scan/tree.h"

namespace orvane {
namespace {

using Atom = ExclusionRules::Atom;
using Segment = ExclusionRules::Segment;
using Part = ExclusionRules::Part;
constexpr size_t kNoMatch = std::string_view::npos;

// The character at name[i]: its code point and length; a byte that is not UTF-8 stands for
// itself, so every name can be matched.
size_t charAt(std::string_view name, size_t i, uint32_t& cp) {
  const size_t len = DecodeUtf8(name, i, cp);
  if (len) return len;
  cp = static_cast<unsigned char>(name[i]);
  return 1;
}

// Where `seg` ends when it starts at `pos`, or kNoMatch. Atoms consume exactly one byte or one
// character each, so there is one way to try.
size_t matchAt(const Segment& seg, std::string_view name, size_t pos) {
  for (const Atom& a : seg) {
    if (pos >= name.size()) return kNoMatch;
    // Literals are compared byte by byte, while `?` and sets take a whole character: `?` consumes
    // both bytes of "é", so the end cannot be worked out from the number of atoms.
    if (a.kind == Atom::kByte) {
      if (static_cast<unsigned char>(name[pos]) != a.byte) return kNoMatch;
      ++pos;
      continue;
    }
    uint32_t cp;
    const size_t len = charAt(name, pos, cp);
    if (a.kind == Atom::kSet) {
      bool in = false;
      for (const auto& [lo, hi] : a.ranges) in = in || (cp >= lo && cp <= hi);
      // Rejects when membership and negation agree: for `[!0-9]`, "5" is in the set and the set is
      // negated, so it fails, while "x" is not in it and passes.
      if (in == a.negated) return kNoMatch;
    }
    pos += len;
  }
  return pos;
}

// The end of the leftmost place at or after `from` where `seg` matches, or kNoMatch.
size_t findLeftmost(const Segment& seg, std::string_view name, size_t from) {
  for (size_t s = from; s <= name.size(); ++s) {
    const size_t end = matchAt(seg, name, s);
    if (end != kNoMatch) return end;
  }
  return kNoMatch;
}

// Whether `seg` matches the whole of name[from..], starting anywhere at or after `from`.
bool matchesTail(const Segment& seg, std::string_view name, size_t from) {
  // Each start is tried because a segment's length in bytes depends on the characters it meets.
  // Starting at `from` keeps the tail from reusing bytes an earlier segment took: `ab*ba` does not
  // match "aba".
  for (size_t s = from; s <= name.size(); ++s)
    if (matchAt(seg, name, s) == name.size()) return true;
  return false;
}

// Empty stretches are dropped, so "/home//me/" gives "home" and "me". The results are views into
// `path`, which must outlive them.
std::vector<std::string_view> componentsOf(std::string_view path) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    if (j > i) out.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// Whether the parts (with `**` among them) match the path's components exactly: the runs of
// plain parts between `**` are placed leftmost one after the other, as the segments of a name
// are between `*`.
bool partsMatch(const std::vector<Part>& parts, const std::vector<std::string_view>& comps) {
  std::vector<std::pair<size_t, size_t>> groups;  // [begin, end) of plain parts
  size_t start = 0;
  for (size_t i = 0; i <= parts.size(); ++i) {
    if (i == parts.size() || parts[i].anyFolders) {
      if (i > start) groups.emplace_back(start, i);
      start = i + 1;
    }
  }
  const bool anchoredStart = !parts.empty() && !parts.front().anyFolders;
  const bool anchoredEnd = !parts.empty() && !parts.back().anyFolders;
  // Without `**` there is one group fixed at both ends, which has to cover the components exactly:
  // `/a/b` matches neither "/a" nor "/a/b/c".
  const bool anyStar = groups.size() != 1 || !anchoredStart || !anchoredEnd;
  auto groupAt = [&](std::pair<size_t, size_t> g, size_t at) {
    if (at + (g.second - g.first) > comps.size()) return false;
    for (size_t k = g.first; k < g.second; ++k)
      if (!PartMatches(parts[k], comps[at + k - g.first])) return false;
    return true;
  };
  if (groups.empty()) return !comps.empty();  // only `**`
  size_t pos = 0, first = 0, last = groups.size();
  if (anchoredStart) {
    if (!groupAt(groups[0], 0)) return false;
    pos = groups[0].second - groups[0].first;
    if (!anyStar) return pos == comps.size();
    first = 1;
  }
  if (anchoredEnd) --last;
  // Only the groups between the anchored ones float. Taking the earliest place leaves the most
  // components for those that follow, so no choice has to be undone.
  for (size_t g = first; g < last; ++g) {
    bool found = false;
    for (; pos < comps.size(); ++pos) {
      if (groupAt(groups[g], pos)) {
        found = true;
        pos += groups[g].second - groups[g].first;
        break;
      }
    }
    if (!found) return false;
  }
  if (!anchoredEnd) return true;
  if (last < first) return true;
  const size_t len = groups[last].second - groups[last].first;
  return comps.size() >= pos + len && groupAt(groups[last], comps.size() - len);
}

Result<Part> parsePart(std::string_view text) {
  Part part;
  if (text == "**") {
    part.anyFolders = true;
    return part;
  }
  Segment seg;
  bool sawStar = false;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '*') {
      // A `*` with nothing before it frees the start of the name. Consecutive stars add no empty
      // segments, because a segment is stored only when it has atoms.
      if (part.segments.empty() && seg.empty()) part.anchoredStart = false;
      if (!seg.empty()) part.segments.push_back(std::move(seg));
      seg.clear();
      sawStar = true;
      ++i;
      continue;
    }
    // Reset by each other element, so the flag survives the loop only when the part ends in `*`,
    // which frees the end of the name.
    sawStar = false;
    Atom a;
    if (c == '?') {
      a.kind = Atom::kAnyChar;
      ++i;
    } else if (c == '[') {
      a.kind = Atom::kSet;
      size_t j = i + 1;
      if (j < text.size() && (text[j] == '!' || text[j] == '^')) {
        a.negated = true;
        ++j;
      }
      bool closed = false;
      // A "]" in first place, also right after the negation sign, is a member and does not close
      // the set: `[]a]` matches "]" or "a".
      for (bool firstChar = true; j < text.size(); firstChar = false) {
        if (text[j] == ']' && !firstChar) {
          closed = true;
          ++j;
          break;
        }
        if (text[j] == '\\') ++j;
        if (j >= text.size()) break;
        uint32_t lo;
        j += charAt(text, j, lo);
        uint32_t hi = lo;
        // A "-" just before the closing "]" is an ordinary member, so `[a-]` matches "a" or "-".
        if (j + 1 < text.size() && text[j] == '-' && text[j + 1] != ']') {
          ++j;
          if (text[j] == '\\') ++j;
          if (j >= text.size()) break;
          j += charAt(text, j, hi);
          if (hi < lo) return Error{"the range in [ ] runs backwards"};
        }
        a.ranges.emplace_back(lo, hi);
      }
      if (!closed) return Error{"[ without its ]"};
      i = j;
    } else {
      if (c == '\\') {
        if (++i >= text.size()) return Error{"a \\ at the end escapes nothing"};
      }
      // A literal character of several bytes becomes one atom per byte, which is why matchAt can
      // compare it without decoding.
      a.byte = static_cast<unsigned char>(text[i]);
      ++i;
    }
    seg.push_back(std::move(a));
  }
  if (!seg.empty()) part.segments.push_back(std::move(seg));
  if (sawStar) part.anchoredEnd = false;
  return part;
}

}  // namespace

bool PartMatches(const Part& part, std::string_view name) {
  if (part.anyFolders) return true;
  const auto& segs = part.segments;
  // A part without segments is `*` alone, which needs at least one byte of name.
  if (segs.empty()) return !part.anchoredStart ? !name.empty() : name.empty();
  size_t pos = 0, first = 0, last = segs.size();
  if (part.anchoredStart) {
    pos = matchAt(segs[0], name, 0);
    if (pos == kNoMatch) return false;
    if (part.anchoredEnd && segs.size() == 1) return pos == name.size();
    first = 1;
  }
  if (part.anchoredEnd) --last;
  // For `a*b*c` and "axbyc", the first segment ends at 1, `b` is found ending at 3, and `c` must
  // then end the name at 5.
  for (size_t s = first; s < last; ++s) {
    pos = findLeftmost(segs[s], name, pos);
    if (pos == kNoMatch) return false;
  }
  if (!part.anchoredEnd) return true;
  if (last < first) return true;
  return matchesTail(segs[last], name, pos);
}

Result<ExclusionRules::Rule> ExclusionRules::parseRule(std::string_view pattern) {
  Rule rule;
  rule.text.assign(pattern);
  auto refuse = [&](std::string_view why) {
    return Error{"cannot use the pattern \"" + rule.text + "\": " + std::string(why)};
  };
  if (pattern.find('\0') != std::string_view::npos) return refuse("it holds a NUL byte");
  if (pattern.starts_with('!'))
    return refuse("a leading ! (taking an entry back) is not supported; write \\! for a name");
  // This has to come before the scope is chosen: `build/` becomes the name pattern `build` for
  // folders only, where its slash would otherwise make it a relative path. A lone "/" is kept for
  // the check below to refuse.
  while (pattern.size() > 1 && pattern.ends_with('/') && !pattern.ends_with("\\/")) {
    pattern.remove_suffix(1);
    rule.dirOnly = true;
  }
  if (pattern.empty() || pattern == "/") return refuse("it is empty");
  if (pattern.starts_with('/')) {
    rule.scope = Rule::kAbsolute;
  } else if (pattern.find('/') != std::string_view::npos) {
    rule.scope = Rule::kRelative;
  }
  if (rule.scope == Rule::kName) {
    auto part = parsePart(pattern);
    if (!part) return refuse(part.error());
    rule.parts.push_back(std::move(*part));
    return rule;
  }
  for (std::string_view text : componentsOf(pattern)) {
    if (text == "." || text == "..") return refuse("\".\" and \"..\" name no folder here");
    auto part = parsePart(text);
    if (!part) return refuse(part.error());
    rule.parts.push_back(std::move(*part));
  }
  if (rule.parts.empty()) return refuse("it is empty");
  return rule;
}

Result<ExclusionRules> ExclusionRules::Parse(const std::vector<std::string>& patterns) {
  ExclusionRules rules;
  for (const std::string& p : patterns) {
    auto rule = parseRule(p);
    if (!rule) return Error{rule.error()};
    // One path rule is enough to make the walk build paths for the whole set.
    rules.needsPath_ = rules.needsPath_ || rule->scope != Rule::kName;
    rules.rules_.push_back(std::move(*rule));
  }
  return rules;
}

Result<void> ExclusionRules::Check(std::string_view pattern) {
  auto rule = parseRule(pattern);
  if (!rule) return Error{rule.error()};
  return Ok();
}

std::vector<std::string> ExclusionRules::texts() const {
  std::vector<std::string> out;
  for (const Rule& r : rules_) out.push_back(r.text);
  return out;
}

int ExclusionRules::Match(std::string_view name, bool isDir, std::string_view path,
                          std::string_view root) const {
  // Paths are split at most once per call, and only when a rule of that scope is reached, so a set
  // of name rules does no splitting. Rules are tried in order and the first hit wins.
  std::vector<std::string_view> comps;
  bool compsKnown = false;
  std::vector<std::string_view> relative;
  bool relativeKnown = false, relativeOk = false;
  for (size_t i = 0; i < rules_.size(); ++i) {
    const Rule& r = rules_[i];
    if (r.dirOnly && !isDir) continue;
    bool hit = false;
    if (r.scope == Rule::kName) {
      hit = PartMatches(r.parts[0], name);
    } else if (r.scope == Rule::kAbsolute) {
      if (!compsKnown) comps = componentsOf(path), compsKnown = true;
      hit = path.starts_with('/') && partsMatch(r.parts, comps);
    } else {
      if (!relativeKnown) {
        relativeKnown = true;
        std::string_view base = root;
        while (base.size() > 1 && base.ends_with('/')) base.remove_suffix(1);
        // The byte after the base must be a slash, or a base of "/home/a" would also claim
        // "/home/ab/x". A base of "/" ends in its own slash. The base itself has nothing below it,
        // so relative rules do not match it.
        if (path.size() > base.size() && path.starts_with(base) &&
            (base.ends_with('/') || path[base.size()] == '/')) {
          relativeOk = true;
          relative = componentsOf(path.substr(base.size()));
        }
      }
      hit = relativeOk && partsMatch(r.parts, relative);
    }
    if (hit) return static_cast<int>(i);
  }
  return -1;
}

void ExcludedEntries::setRules(std::shared_ptr<const ExclusionRules> rules, std::string base) {
  // An empty set is stored as null, so a non-null rules() means there is something to test. The
  // mutex does not cover these two fields, so set them before other threads read them.
  rules_ = rules && !rules->empty() ? std::move(rules) : nullptr;
  base_ = std::move(base);
}

void ExcludedEntries::mark(uint32_t id, int pattern) {
  std::lock_guard lock(mu_);
  // Marking an id again replaces its pattern and leaves the count alone. The release store pairs
  // with the acquire in any(), which lets lookup answer without the lock while nothing is marked.
  if (marks_.insert_or_assign(id, pattern).second)
    count_.store(marks_.size(), std::memory_order_release);
}

bool ExcludedEntries::lookup(uint32_t id, int& pattern) const {
  if (!any()) return false;
  std::lock_guard lock(mu_);
  auto it = marks_.find(id);
  if (it == marks_.end()) return false;
  pattern = it->second;
  return true;
}

bool ExcludedEntries::isExcluded(uint32_t id) const {
  int pattern;
  return lookup(id, pattern);
}

std::string ExcludedEntries::patternOf(uint32_t id) const {
  int pattern;
  if (!lookup(id, pattern)) return {};
  // The index is checked against the rules held now, since a mark can exist without rules or carry
  // no known pattern.
  if (pattern == kUnknownPattern || !rules_ || pattern >= static_cast<int>(rules_->size()))
    return "pattern";
  return rules_->text(pattern);
}

bool StoreIfExcluded(Tree& tree, int allocator, uint32_t parent, const std::string& parentPath,
                     uint32_t id, std::string_view name, bool isDir) {
  // The caller must have set a non-empty rule set, because rules() is dereferenced unchecked.
  ExcludedEntries& excluded = tree.excluded();
  const ExclusionRules& rules = *excluded.rules();
  // An empty path is enough for name rules, which do not read it; this spares building a string
  // for each entry.
  const std::string path = rules.needsPath() ? tree.childPath(parent, parentPath, name) : "";
  const int pattern = rules.Match(name, isDir, path, excluded.base());
  // On a miss the node is untouched and the caller goes on storing the entry itself.
  if (pattern < 0) return false;
  Node& n = tree.node(id);
  n.name = tree.storeName(allocator, name, isDir ? Tree::kDir : 0);
  excluded.mark(id, pattern);
  return true;
}

}  // namespace orvane
