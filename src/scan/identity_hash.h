// The hash of a file's identity on disk (its device and inode), for the tables that find files
// and folders by it.
#pragma once

#include <cstdint>

namespace orvane {

/// Spreads a device and an inode number over 64 bits: inode numbers come in long runs, and a
/// table takes its slot from any of these bits.
inline uint64_t HashFileIdentity(uint64_t device, uint64_t inode) {
  uint64_t h = inode * 0x9E3779B97F4A7C15ull ^
               (device + 0x632BE59BD9B4E019ull + (inode << 6) + (inode >> 2));
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 32);
}

}  // namespace orvane
