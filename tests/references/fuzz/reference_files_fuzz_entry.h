#pragma once
// One fuzz input for the reference file readers. The input is read as a locator
// file by each locator class, as a leapfrog file, as reference-holder text and as
// the temporary references file. Whatever reads is written back and read again:
// that must succeed and write the same text. A broken rule aborts the process, so
// the fuzzer reports it. The libFuzzer target and the corpus test both call this.

#include <cstddef>
#include <cstdint>

// What read the input, one bit each.
enum eReferenceFuzzRead : uint32_t {
    FUZZ_READ_GRID_LOCATOR = 0x1,
    FUZZ_READ_SPACE_LOCATOR = 0x2,
    FUZZ_READ_TOOL_LOCATOR = 0x4,
    FUZZ_READ_PART_LOCATOR = 0x8,
    FUZZ_READ_LEAPFROG = 0x10,
    FUZZ_READ_HOLDER_TEXT = 0x20,
    FUZZ_READ_TEMPORARY = 0x40,  // at least one temporary reference
};

// The eReferenceFuzzRead bits of the readers that read the input; 0 when every
// reader refused it.
uint32_t ReferenceFilesFuzzOne(const uint8_t* data, std::size_t size);
