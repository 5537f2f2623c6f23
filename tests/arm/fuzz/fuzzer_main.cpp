// libFuzzer entry of the arm link's frame reader and decoders.
#include <cstddef>
#include <cstdint>

#include "tests/arm/fuzz/frame_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    return FuzzMotherboardFrames(data, size);
}
