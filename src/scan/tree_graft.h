// Rescanning one folder of a cached tree: the folder is walked again into a tree of its own,
// and a new tree for the volume is built around it.
#pragma once

#include <memory>

#include "scan/tree.h"

namespace orvane {

/// A copy of `old` in which the folder `at` holds what `fresh` (that folder walked again)
/// found: its children, size, date and readability. Every folder above it changes by the
/// difference of the two sizes; entries removed from `old` are left out. `old` must not change
/// meanwhile (no walk, no removal).
///
/// A copy rather than a change in place: readers walk a folder's children block without a lock,
/// and swapping the block under them would need a lock on every read. Readers of the old tree
/// go on with it; the cache hands out the new one.
std::shared_ptr<Tree> GraftSubtree(const Tree& old, NodeId at, const Tree& fresh);

}  // namespace orvane
