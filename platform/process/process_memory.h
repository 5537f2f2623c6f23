#pragma once
// The process's memory as the system sees it.

namespace platform {

// Hands the memory that the process has freed back to the system, so that its
// resident size falls after a large release: the allocator otherwise keeps freed
// blocks for later use. Takes a few milliseconds for a large heap; for rare events.
void ReturnFreedMemory();

// Lets the threads of the process share at most `arenas` allocator arenas. The
// allocator otherwise gives each new thread an arena of its own (up to eight per
// core), and each arena keeps what was freed in it: a process that starts a
// thread for every client that comes keeps growing as clients come and go.
// Call before the process starts its threads; false when the allocator refuses.
bool LimitMemoryArenas(int arenas);

}  // namespace platform
