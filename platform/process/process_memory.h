#pragma once
// The process's memory as the system sees it.

#include <cstddef>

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

// Serves blocks below `mapFromBytes` from the allocator's heaps and lets each heap
// keep up to `keepBytes` freed at its top for reuse. The allocator otherwise tunes
// both to the largest block freed lately: a process that allocates and frees blocks
// of some hundred kilobytes many times a second (a scanner's stripes) then gives
// their pages back and faults them in again, zeroed, every few blocks. Call before
// the process starts its threads; false when the allocator refuses.
bool KeepFreedMemoryForReuse(std::size_t mapFromBytes, std::size_t keepBytes);

}  // namespace platform
