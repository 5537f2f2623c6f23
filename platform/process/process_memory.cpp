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

}  // namespace platform
