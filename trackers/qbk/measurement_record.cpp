/*
 * Writes a measurement record as one line of text for the trace log, and turns a measured rotation
 * into that of a given scanner face by reordering its three triples.
 */
#include "trackers/qbk/measurement_record.h"

#include "foundation/log/log.h"
#include "platform/format.h"

std::string sQBKMeasurementRecord::ToString() const
{
    return platform::Format(
        "Type=%lu, dtTimestamp=%lf, bDRO=%u, dwTriggerIndex=%lu, ProbeFaceID=%ld, "
        "bFirstMeasurement=%u, dwNbLEDsUsed=%lu, dwFlags=%lu ",
        Type, dtTimestamp, bDRO, dwTriggerIndex, ProbeFaceID, bFirstMeasurement, dwNbLEDsUsed, dwFlags);
}

void sQBKMeasurementRecord::Log(const char* caption) const
{
    LogTrace("%s - %s", caption, ToString());
}

ResultCode RotateForFace(const std::array<double, 9>& rotation, int32_t face, std::array<double, 9>& target)
{
    using Triple = std::array<double, 3>;
    // Triple i covers the elements 3i to 3i+2, so triple 1 is elements 3, 4 and 5.
    auto triple = [&](int i) { return Triple{rotation[3 * i], rotation[3 * i + 1], rotation[3 * i + 2]}; };
    auto negate = [](Triple t) { return Triple{-t[0], -t[1], -t[2]}; };
    // The triples are copied out first, so `target` may be the same array as `rotation`.
    const Triple a = triple(0), b = triple(1), c = triple(2);
    std::array<Triple, 3> out;
    // Faces 1, 2 and 4 swap two triples and negate one of them. The two sign changes cancel, so
    // the determinant stays 1 and the result is still a rotation.
    switch (face) {
        case 1:
            out = {negate(c), b, a};
            break;
        case 2:
            out = {a, c, negate(b)};
            break;
        case 3:
            out = {a, b, c};
            break;
        case 4:
            out = {c, b, negate(a)};
            break;
        default:
            return ORX_ERROR_UNSUPPORTED_VALUE;
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) target[3 * i + j] = out[i][j];
    return 0;
}
