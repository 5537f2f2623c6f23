// libFuzzer entry of the Intel HEX loader.
#include <cstddef>
#include <cstdint>

#include "tests/arm/hex_fuzz/hex_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    return FuzzIntelHex(data, size);
}
