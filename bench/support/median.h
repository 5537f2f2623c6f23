#pragma once
// The median of repeated measurements: a benchmark that sets two figures of one
// run against each other measures each a few times, in turn, and compares their
// medians, so that one window in which the machine favoured one side (two
// processes on one core's caches, say) does not decide the ratio.

#include <algorithm>
#include <vector>

namespace benchsupport {

// The middle value (the mean of the two middle ones for an even count); 0 for none.
inline double Median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::ranges::sort(values);
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace benchsupport
