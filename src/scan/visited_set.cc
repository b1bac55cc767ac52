/*
 * Finds or adds a pair under one shard's lock, so of several threads inserting the same pair
 * exactly one gets true.
 */
#include "scan/visited_set.h"

#include <algorithm>
#include <utility>

#include "scan/identity_hash.h"

namespace orvane {

VisitedSet::VisitedSet() : shards_(new Shard[kShards]) {}

bool VisitedSet::Insert(uint64_t dev, uint64_t ino) {
  const uint64_t h = HashFileIdentity(dev, ino);
  Shard& s = shards_[h & (kShards - 1)];
  std::lock_guard lock(s.mu);
  DeviceTable* t = nullptr;
  for (auto& d : s.devices)
    if (d.dev == dev) t = &d;
  if (!t) t = &s.devices.emplace_back(DeviceTable{dev, {}, 0, false});
  if (ino == 0) return !std::exchange(t->hasZero, true);
  // At most half the slots fill, so a probe always meets an empty one and ends: with 16 slots, a
  // ninth inode gives 18 > 16 and doubles them.
  if ((t->used + 1) * 2 > t->slots.size()) {
    std::vector<uint64_t> bigger(std::max<size_t>(16, t->slots.size() * 2));
    const size_t mask = bigger.size() - 1;
    for (uint64_t old : t->slots) {
      if (!old) continue;
      // The low six bits picked the shard and are equal throughout it, so probing starts from the
      // bits above, here and in the lookup below.
      size_t i = (HashFileIdentity(dev, old) >> 6) & mask;
      while (bigger[i]) i = (i + 1) & mask;
      bigger[i] = old;
    }
    t->slots.swap(bigger);
  }
  const size_t mask = t->slots.size() - 1;
  for (size_t i = (h >> 6) & mask;; i = (i + 1) & mask) {
    if (t->slots[i] == ino) return false;
    if (!t->slots[i]) {
      t->slots[i] = ino;
      ++t->used;
      return true;
    }
  }
}

}  // namespace orvane
