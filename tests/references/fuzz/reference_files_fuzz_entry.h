#pragma once
// One fuzz input for the reference file readers. The input is read as a locator
// file by each locator class, as a leapfrog file, as reference-holder text and as
// the temporary references file. Whatever reads is written back and read again:
// that must succeed and write the same text. A broken rule aborts the process, so
// the fuzzer reports it. The libFuzzer target and the corpus test both call this.

#include <cstddef>
#include <cstdint>

int ReferenceFilesFuzzOne(const uint8_t* data, std::size_t size);
