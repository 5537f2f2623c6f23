#pragma once
// The trace lines that show a scanner frame's trigger entries.

#include <cstddef>

#include "scanners/scanner_records.h"

// One trace line per trigger entry among the frame's first `entries`; entries whose
// trigger number and both delays are 0 say nothing and are left out.
void TraceScannerFrame(const char* label, const sScannerFrame& frame, std::size_t entries);
