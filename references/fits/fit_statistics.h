#pragma once
// The deviation statistics of a fit. The record's layout is the one the exported
// best-fit functions hand to other programs: packed, 40 bytes.

#include <cstddef>
#include <cstdint>
#include <span>

#pragma pack(push, 1)
struct sBestFitStatistics {
    double maximum;         // largest absolute deviation
    double statistic;       // sqrt(sum of squared deviations / (n - 2/n)); 0 when n < 2
    uint8_t reserved1[16];  // never written by the exported functions
    int32_t index;          // 1-based index of the point with the largest deviation
    uint8_t reserved2[4];   // never written by the exported functions
};
#pragma pack(pop)
static_assert(sizeof(sBestFitStatistics) == 40);
static_assert(offsetof(sBestFitStatistics, maximum) == 0);
static_assert(offsetof(sBestFitStatistics, statistic) == 8);
static_assert(offsetof(sBestFitStatistics, reserved1) == 16);
static_assert(offsetof(sBestFitStatistics, index) == 32);
static_assert(offsetof(sBestFitStatistics, reserved2) == 36);

// Everything to 0, the reserved bytes included.
void GeoResetStatistics(sBestFitStatistics& statistics);
// Resets the record, then fills it from the absolute differences between the
// deviations and the reference: the largest (and its 1-based index, the first of
// equal maxima) and sqrt(sum of squares / (n - 2/n)) when n >= 2.
void GeoDeviationStatistics(std::span<const double> deviations, double reference,
                            sBestFitStatistics& statistics);
