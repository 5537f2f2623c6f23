#include "platform/process/process_memory.h"

#include <malloc.h>

namespace platform {

void ReturnFreedMemory()
{
    malloc_trim(0);
}

}  // namespace platform
