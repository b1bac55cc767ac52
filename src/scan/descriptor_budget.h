// The process's budget of folder descriptors that walks keep open for their subfolders.
//
// A folder with subfolders keeps its descriptor open until the last of them has opened its own,
// and they open relative to it: one name to look up instead of the whole path from the root
// (on a warm cache that lookup is a large share of a walk's time), and paths of any length work,
// since PATH_MAX does not apply to one name. The stack order of the walk queue keeps the number
// of such descriptors near depth x threads; past the budget (a quarter of the descriptor limit,
// at most 2,048), folders whose paths are short enough to open whole give theirs back at once.
// Shared by every scan of the process, since the descriptor limit is the process's.
#pragma once

#include <cstddef>

namespace orvane {

/// Paths at least this long are always held: opening them whole could exceed PATH_MAX.
inline constexpr size_t kLongPath = 2048;

/// Raises the soft descriptor limit as far as the system lets it (macOS starts at 256 and
/// refuses an unlimited soft limit), sizes the budget from what was granted, and grows the
/// process's descriptor table to hold that many at once.
void RaiseDescriptorLimit();

/// The descriptors walks may hold at once (see HoldDescriptor).
size_t DescriptorBudget();

/// Takes one place in the budget for a folder whose path is `pathLength` bytes long; false
/// when the budget is spent and the path is short enough to open whole.
bool HoldDescriptor(size_t pathLength);

/// Gives back a place that HoldDescriptor took.
void ReleaseDescriptor();

}  // namespace orvane
