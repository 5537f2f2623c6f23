#pragma once
// The Intel HEX loader driven by any bytes: the fuzz target and the regression
// test over its corpus. A file the loader accepts must describe its image exactly:
// segments inside the 64 KiB image, none longer than 4096 bytes, at most 4096 of
// them, and their lengths adding up to the data bytes read. A broken rule aborts.

#include <cstddef>
#include <cstdint>

// 0 always (libFuzzer's convention); the number of data bytes read in `accepted`.
int FuzzIntelHex(const uint8_t* data, std::size_t size, std::size_t* accepted = nullptr);
