// How the program's allocator keeps memory: set once, first thing in main.
#pragma once

namespace app {

// The platform's worker threads each allocate from an arena of their own,
// which grows a little at every larger buffer they take. Each growth is a
// system call that stops every page fault of the process while it runs
// (some six hundred in a split of a 10-node tour, and a thread that
// faults meanwhile stalls for up to milliseconds). Arenas grow in large
// steps instead: the address space is set aside, and memory is still only
// taken as it is touched.
void SetMemoryPolicy();

}  // namespace app
