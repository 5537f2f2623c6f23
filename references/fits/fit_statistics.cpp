/*
 * Condenses a fit's deviations into one record in a single pass, after zeroing it.
 */
#include "references/fits/fit_statistics.h"

#include <cmath>
#include <cstring>

void GeoResetStatistics(sBestFitStatistics& statistics)
{
    std::memset(&statistics, 0, sizeof statistics);
}

void GeoDeviationStatistics(std::span<const double> deviations, double reference,
                            sBestFitStatistics& statistics)
{
    GeoResetStatistics(statistics);
    double maximum = 0.0;
    int32_t index = 0;
    double sum = 0.0;
    for (std::size_t i = 0; i < deviations.size(); ++i) {
        const double v = std::fabs(deviations[i] - reference);
        // Without the i == 0 case, deviations that all equal the reference would leave index 0,
        // the empty-input result.
        if (i == 0 || v > maximum) {
            maximum = v;
            index = static_cast<int32_t>(i + 1);
        }
        sum += v * v;
    }
    statistics.maximum = maximum;
    statistics.index = index;
    // For n = 1 the divisor would be 1 - 2 = -1; n = 2 gives 1.
    if (deviations.size() >= 2) {
        const double n = static_cast<double>(deviations.size());
        statistics.statistic = std::sqrt(sum / (n - 2.0 / n));
    }
}
