// libFuzzer entry of the tracker link's packet reader and handlers.
#include <cstddef>
#include <cstdint>

#include "tests/trackerlink/fuzz/stream_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    return FuzzTrackerStream(data, size);
}
