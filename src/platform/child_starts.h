// The platform's own rule between holds and child processes (POSIX): a child gets a copy
// of every descriptor until its exec, close-on-exec or not, and a lock lives as long as
// any copy of its descriptor. So a hold let go while another thread starts a child would
// stay taken by that child's copy, and the next run in the folder would find it held.
#pragma once

#include <shared_mutex>

namespace korvante::platform {

// Taken shared by each child's start, from before its process is made until its exec;
// taken alone by the letting go of a hold, around the close of its descriptors.
std::shared_mutex& ChildStarts();

}  // namespace korvante::platform
