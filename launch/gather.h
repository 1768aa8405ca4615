#ifndef KEZ_LAUNCH_GATHER_H_
#define KEZ_LAUNCH_GATHER_H_

#include "launch/launch.h"
#include "launch/spawn.h"

// Gathering what a child writes.

namespace launch {

// Reads `child`'s standard output into `output` until the child has ended
// and the pipe holds no more of what it wrote, or the pipe reports end of
// file, whichever comes first. Processes the child left behind may keep
// the pipe open; they are not waited for. Without a pidfd only the end of
// file ends the reading. Returns an errno value, or 0: ENOMEM when
// `output` could not grow.
int Gather(const Child& child, Output* output);

}  // namespace launch

#endif  // KEZ_LAUNCH_GATHER_H_
