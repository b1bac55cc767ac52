// The folders a scan has entered, so a folder reached twice is walked once.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace orvane {

/// (device, inode) pairs of the folders a scan has entered, so a folder reached twice (bind
/// mounts, firmlinks) is walked once. One set per scan: a cancelled scan still unwinding can
/// never hide folders from the next one. Sharded, since every walk thread inserts into it.
class VisitedSet {
 public:
  VisitedSet();
  /// True when the pair was not yet present.
  bool Insert(uint64_t dev, uint64_t ino);

 private:
  static constexpr int kShards = 64;
  // Inode numbers of one device in an open-addressing table; 0 marks an empty slot (inode 0
  // itself is kept in a flag). A scan rarely meets more than a few devices, so keying by device
  // first halves the memory of a (device, inode) table.
  struct DeviceTable {
    uint64_t dev;
    std::vector<uint64_t> slots;
    size_t used = 0;
    bool hasZero = false;
  };
  // A line of its own each: every walk thread takes their locks.
  struct alignas(64) Shard {
    std::mutex mu;
    std::vector<DeviceTable> devices;
  };
  std::unique_ptr<Shard[]> shards_;
};

}  // namespace orvane
