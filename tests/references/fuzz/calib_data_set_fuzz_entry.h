#pragma once
// One fuzz input for the calibration data-set readers: the input is taken as a
// whole data-set file (text or binary body of any version) and read with every
// combination of the reader flags. A read that succeeds is written back as a
// version-6 body and read again, which must succeed with as many scan lines and
// scanner points. A broken rule aborts the process, so the fuzzer reports it.
// The libFuzzer target and the corpus regression test both call this.

#include <cstddef>
#include <cstdint>

// One bit for each reading that opened the input: bit (2 x valid-only + streamed);
// 0 when every reading refused it.
uint32_t CalibDataSetFuzzOne(const uint8_t* data, std::size_t size);
