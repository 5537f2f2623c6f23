#pragma once
// The process's memory as the system sees it.

namespace platform {

// Hands the memory that the process has freed back to the system, so that its
// resident size falls after a large release: the allocator otherwise keeps freed
// blocks for later use. Takes a few milliseconds for a large heap; for rare events.
void ReturnFreedMemory();

}  // namespace platform
