// The priority of the calling thread among the machine's work.
#pragma once

namespace orvane {

/// Makes the calling thread yield to interactive work: the window's drawing and the user's
/// other programs run first when the processors are all busy, and the thread runs at full speed
/// when they are not. For threads that walk a volume.
void RunThisThreadInBackground();

}  // namespace orvane
