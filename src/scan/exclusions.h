// Exclusion patterns: the names and paths a scan lists but never opens nor counts.
//
// The syntax is the one users know from .gitignore files, less what a list of patterns in a
// settings panel has no use for (comments, negation):
//
//   node_modules     a pattern without "/" matches an entry's name, anywhere in the tree
//   *.tmp            `*` stands for any run of characters within one name, `?` for one
//                    character, `[abc]`, `[a-z]`, `[!0-9]` for one character of a set
//   build/           a trailing "/" matches folders only
//   /home/*/.cache   a pattern starting with "/" matches the whole path of an entry; `*` and
//                    `?` never stand for a "/"
//   docs/tmp         any other pattern with a "/" matches the path below the scanned folder
//   **/cache, a/**/b `**` as a whole part of a path stands for any number of folders
//   \*               a backslash takes the next character as it is
//
// Matching is exact (case-sensitive, as .gitignore is on Linux). A pattern that cannot be parsed
// (empty, a lone "!", an unclosed `[`, a trailing backslash, a NUL byte) is refused with a
// message that says why.
//
// Matching never backtracks: the parts between two `*` are placed one after the other at their
// leftmost place, which is enough for a glob (a later part never needs an earlier one moved), so
// a name costs at most its length times the pattern's, whatever the pattern.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.h"

namespace orvane {

class ExclusionRules {
 public:
  /// Parses every pattern; fails with the first one that cannot be parsed
  /// ("cannot use the pattern "[ab": [ without its ]").
  static Result<ExclusionRules> Parse(const std::vector<std::string>& patterns);
  /// Why `pattern` cannot be used, or success.
  static Result<void> Check(std::string_view pattern);

  bool empty() const { return rules_.empty(); }
  /// Whether any pattern looks at paths rather than names alone: a walk then builds each
  /// entry's path for Match.
  bool needsPath() const { return needsPath_; }
  /// The index of the first pattern that leaves the entry out, or -1. `path` is the entry's
  /// full path (read only when needsPath()), `root` the path of the folder the scan began at.
  int Match(std::string_view name, bool isDir, std::string_view path, std::string_view root) const;
  size_t size() const { return rules_.size(); }
  const std::string& text(int index) const { return rules_[static_cast<size_t>(index)].text; }
  std::vector<std::string> texts() const;

  /// One `*`-free stretch of a part: its atoms in order.
  struct Atom {
    enum Kind : uint8_t { kByte, kAnyChar, kSet } kind = kByte;
    bool negated = false;
    unsigned char byte = 0;
    std::vector<std::pair<uint32_t, uint32_t>> ranges;  // kSet: code point ranges, inclusive
  };
  using Segment = std::vector<Atom>;
  /// One part of a pattern between "/": `**`, or segments between `*`.
  struct Part {
    bool anyFolders = false;  // `**`
    bool anchoredStart = true;
    bool anchoredEnd = true;
    std::vector<Segment> segments;
  };

 private:
  struct Rule {
    std::string text;
    bool dirOnly = false;
    enum Scope : uint8_t { kName, kAbsolute, kRelative } scope = kName;
    std::vector<Part> parts;
  };
  static Result<Rule> parseRule(std::string_view pattern);

  std::vector<Rule> rules_;
  bool needsPath_ = false;
};

/// Whether one name matches one part (no `**`). Exposed for tests.
bool PartMatches(const ExclusionRules::Part& part, std::string_view name);

/// The entries of one tree that exclusion patterns left out, and the patterns (kept beside the
/// nodes, since exclusions are rare). An imported tree knows that an entry was left out by a
/// pattern but not by which one: its mark holds kUnknownPattern.
class ExcludedEntries {
 public:
  static constexpr int kUnknownPattern = -1;

  /// The rules a walk of the tree applies, and the folder their relative patterns start from.
  void setRules(std::shared_ptr<const ExclusionRules> rules, std::string base);
  const ExclusionRules* rules() const { return rules_.get(); }
  const std::shared_ptr<const ExclusionRules>& sharedRules() const { return rules_; }
  const std::string& base() const { return base_; }

  void mark(uint32_t id, int pattern);
  bool any() const { return count_.load(std::memory_order_acquire) != 0; }
  bool isExcluded(uint32_t id) const;
  /// The text of the pattern that left `id` out: "" when none did, the pattern's text, or
  /// "pattern" when the tree came from a file that does not say which.
  std::string patternOf(uint32_t id) const;
  /// The pattern's index for `id`, or kUnknownPattern; false when `id` is not excluded.
  bool lookup(uint32_t id, int& pattern) const;

 private:
  std::shared_ptr<const ExclusionRules> rules_;
  std::string base_;
  mutable std::mutex mu_;
  std::unordered_map<uint32_t, int> marks_;
  std::atomic<size_t> count_{0};
};

class Tree;

/// For a walk of `tree`, whose rules are set: when the entry `name` (a folder when `isDir`) of
/// the folder `parent` (path `parentPath`) is left out, stores its node `id` (already made,
/// its parent set) as an excluded entry with no size, and answers true.
bool StoreIfExcluded(Tree& tree, int allocator, uint32_t parent, const std::string& parentPath,
                     uint32_t id, std::string_view name, bool isDir);

}  // namespace orvane
