// libFuzzer target of the calibration data-set readers (see calib_data_set_fuzz_entry.h).

#include <cstddef>
#include <cstdint>

#include "tests/references/fuzz/calib_data_set_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    CalibDataSetFuzzOne(data, size);
    return 0;
}
