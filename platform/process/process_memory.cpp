/*
 * Wraps glibc's malloc_trim and mallopt; mallopt returns 0 when it refuses a value, which the two
 * setters turn into false.
 */
#include "platform/process/process_memory.h"

#include <malloc.h>

namespace platform {

void ReturnFreedMemory()
{
    malloc_trim(0);
}

bool LimitMemoryArenas(int arenas)
{
    return arenas > 0 && mallopt(M_ARENA_MAX, arenas) != 0;
}

bool KeepFreedMemoryForReuse(std::size_t mapFromBytes, std::size_t keepBytes)
{
    return mallopt(M_MMAP_THRESHOLD, static_cast<int>(mapFromBytes)) != 0 &&
           mallopt(M_TRIM_THRESHOLD, static_cast<int>(keepBytes)) != 0;
}

}  // namespace platform
