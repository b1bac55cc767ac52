// What the queries over a tree share: a bounded list of the entries that rank first, and the
// files met through their hard links.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "scan/tree.h"

namespace orvane {

/// The `limit` first of the values offered, in the order `Before` (a ranks before b): a heap
/// with the last one kept on top, so one comparison turns away almost every entry of a large
/// tree. No sort of everything.
template <class T, class Before>
class TopList {
 public:
  explicit TopList(size_t limit) : limit_(limit) { heap_.reserve(limit); }

  bool full() const { return heap_.size() >= limit_; }
  /// The last value kept: what an entry must rank before to get in once the list is full.
  const T& last() const { return heap_.front(); }

  void offer(const T& v) {
    if (heap_.size() < limit_) {
      heap_.push_back(v);
      std::push_heap(heap_.begin(), heap_.end(), Before{});
    } else if (Before{}(v, heap_.front())) {
      std::pop_heap(heap_.begin(), heap_.end(), Before{});
      heap_.back() = v;
      std::push_heap(heap_.begin(), heap_.end(), Before{});
    }
  }

  /// The values kept, first first.
  std::vector<T> take() {
    std::sort(heap_.begin(), heap_.end(), Before{});
    return std::move(heap_);
  }

 private:
  size_t limit_;
  std::vector<T> heap_;
};

/// Files met more than once through their hard links, so each counts once. Empty (and free) in
/// a tree without links.
class SeenFiles {
 public:
  explicit SeenFiles(const Tree& tree) : tree_(tree), any_(tree.hasHardLinks()) {}
  /// False when `node` (a file with these name flags) is a link of a file met before.
  bool first(NodeId node, uint8_t flags) {
    if (!any_ || !(flags & Tree::kLinked)) return true;
    const auto link = tree_.linkedFile(node);
    return !link || seen_.insert({link->device, link->inode}).second;
  }
  void clear() {
    if (!seen_.empty()) seen_.clear();
  }

 private:
  struct Hash {
    size_t operator()(const std::pair<uint64_t, uint64_t>& k) const {
      return std::hash<uint64_t>{}(k.second * 0x9E3779B97F4A7C15ull ^ k.first);
    }
  };
  const Tree& tree_;
  bool any_;
  std::unordered_set<std::pair<uint64_t, uint64_t>, Hash> seen_;
};

}  // namespace orvane
