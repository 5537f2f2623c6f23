// libFuzzer target of the reference file readers (see reference_files_fuzz_entry.h).

#include <cstddef>
#include <cstdint>

#include "tests/references/fuzz/reference_files_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    ReferenceFilesFuzzOne(data, size);
    return 0;
}
