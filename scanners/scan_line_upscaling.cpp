#include "scanners/scan_line_upscaling.h"

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "foundation/error_raising.h"
#include "scanners/settings/scanning_settings.h"

namespace {

constexpr double kTangentEpsilon = 1e-8;

// Third difference of four consecutive values: 0 for values on a quadratic.
double ThirdDifference(double a, double b, double c, double d)
{
    return 3 * (b - c) + d - a;
}

// The tolerances on x, y and z.
using Tolerances = std::array<double, 3>;

// Whether the third differences of the four points from `q` are within the
// tolerances on every axis.
bool WithinTolerances(const sScannerLine* q, const Tolerances& t)
{
    for (std::size_t a = 0; a < 3; ++a) {
        if (std::fabs(ThirdDifference(q[0].dXYZ[a], q[1].dXYZ[a], q[2].dXYZ[a], q[3].dXYZ[a])) > t[a])
            return false;
    }
    return true;
}

bool BothValid(const sScannerLine* p, int32_t i)
{
    return p[i].nValid != 0 && p[i + 1].nValid != 0;
}

// For every point, the last point of the smooth run that holds it (itself outside runs).
std::vector<int32_t> RunEnds(const sScannerLine* p, int32_t n, const Tolerances& t)
{
    // An interval is smooth between two valid points whose window of four is within
    // the tolerances: looking forward the window starts at the interval, looking
    // backward two points before it. Each window is worked out once.
    std::vector<uint8_t> forward(static_cast<std::size_t>(n), 0);
    std::vector<uint8_t> backward(static_cast<std::size_t>(n), 0);
    if (n > 3) {
        std::vector<uint8_t> window(static_cast<std::size_t>(n - 3));
        for (int32_t k = 0; k <= n - 4; ++k) window[k] = WithinTolerances(p + k, t);
        for (int32_t i = 0; i <= n - 4; ++i) forward[i] = BothValid(p, i) && window[i];
        // The last two intervals have no four points ahead: they take the flag of the
        // interval before, but only between two valid points.
        forward[n - 3] = forward[n - 4] && BothValid(p, n - 3);
        forward[n - 2] = forward[n - 4] && BothValid(p, n - 2);
        for (int32_t i = 2; i <= n - 2; ++i) backward[i] = BothValid(p, i) && window[i - 2];
    } else {
        for (int32_t i = 0; i + 1 < n; ++i) forward[i] = BothValid(p, i);
    }

    std::vector<int32_t> ends(static_cast<std::size_t>(n), 0);
    const auto endRun = [&](int32_t start, int32_t end) {
        for (int32_t j = start; j <= end; ++j) ends[j] = end;
    };
    int32_t length = forward[0] ? 1 : 0;
    int32_t start = 0;
    for (int32_t i = 0; i + 1 < n; ++i) {
        if (length > 0) {
            if (length >= 3 ? backward[i] : forward[i]) {
                ++length;
                continue;
            }
            endRun(start, i);
        }
        if (forward[i]) {
            start = i;
            length = 1;
        } else {
            ends[i] = i;
            length = 0;
        }
    }
    if (length > 0) endRun(start, n - 1);
    ends[n - 1] = n - 1;
    return ends;
}

// The positions s / factor of an interval's sub-points, s = 0 .. factor - 1.
using Fractions = std::array<double, kMaxUpScalingFactor>;

// Akima's tangent at a point from the four differences around it.
double Tangent(const double* m)
{
    const double a = m[0], b = m[1], c = m[2], d = m[3];
    const double denominator = std::fabs(d - c) + std::fabs(b - a);
    if (denominator <= kTangentEpsilon) return (b + c) / 2;
    return (std::fabs(d - c) * b + std::fabs(b - a) * c) / denominator;
}

// The Akima spline through the run's `intervals` + 1 points, `factor` sub-points per
// interval: all three axes in one pass, each sub-point written once.
void AkimaRun(const sScannerLine* p, int32_t intervals, const Fractions& w, int32_t factor, sScannerLine* run)
{
    // Per axis the differences m[-2 .. intervals+1], stored from index 0.
    const auto size = static_cast<std::size_t>(intervals + 4);
    std::vector<double> differences(3 * size);
    std::array<double*, 3> m{};
    for (std::size_t a = 0; a < 3; ++a) {
        double* d = m[a] = differences.data() + a * size;
        for (int32_t j = 0; j < intervals; ++j) d[j + 2] = p[j + 1].dXYZ[a] - p[j].dXYZ[a];
        d[1] = 2 * d[2] - d[3];
        d[0] = 2 * d[1] - d[2];
        d[intervals + 2] = 2 * d[intervals + 1] - d[intervals];
        d[intervals + 3] = 2 * d[intervals + 2] - d[intervals + 1];
    }
    std::array<double, 3> t0{}, t1{}, start{}, c2{}, c3{};
    for (std::size_t a = 0; a < 3; ++a) t0[a] = Tangent(m[a]);
    for (int32_t j = 0; j < intervals; ++j) {
        for (std::size_t a = 0; a < 3; ++a) {
            t1[a] = Tangent(m[a] + j + 1);
            const double slope = m[a][j + 2];
            start[a] = p[j].dXYZ[a];
            c2[a] = 3 * slope - 2 * t0[a] - t1[a];
            c3[a] = t0[a] + t1[a] - 2 * slope;
        }
        sScannerLine* out = run + static_cast<std::ptrdiff_t>(j) * factor;
        for (int32_t s = 0; s < factor; ++s) {
            double xyz[3];
            for (std::size_t a = 0; a < 3; ++a)
                xyz[a] = start[a] + t0[a] * w[s] + c2[a] * w[s] * w[s] + c3[a] * w[s] * w[s] * w[s];
            out[s] = sScannerLine{.dXYZ = {xyz[0], xyz[1], xyz[2]}, .dIJK = {}, .nValid = 1};
        }
        t0 = t1;
    }
}

// The straight line from `from` to `to`, `factor` sub-points.
void LinearRun(const sScannerLine& from, const sScannerLine& to, const Fractions& w, int32_t factor,
               sScannerLine* run)
{
    for (int32_t s = 0; s < factor; ++s) {
        double xyz[3];
        for (std::size_t a = 0; a < 3; ++a) xyz[a] = (1 - w[s]) * from.dXYZ[a] + w[s] * to.dXYZ[a];
        run[s] = sScannerLine{.dXYZ = {xyz[0], xyz[1], xyz[2]}, .dIJK = {}, .nValid = 1};
    }
}

}  // namespace

int32_t UpScaleScanLine(const sScannerLine* in, int32_t count, sScannerLine* out, int32_t factor,
                        double toleranceX, double toleranceY, double toleranceZ, uint32_t& validCount)
{
    validCount = 0;
    if (factor > kMaxUpScalingFactor || count > kMaxUpScalingPoints) return -1;
    if (count <= 0 || factor <= 0) return 0;
    const std::vector<int32_t> ends = RunEnds(in, count, {toleranceX, toleranceY, toleranceZ});
    Fractions fractions{};
    for (int32_t s = 0; s < factor; ++s) fractions[s] = static_cast<double>(s) / factor;
    int32_t written = 0;
    int32_t b = 0;
    while (b < count) {
        const int32_t e = ends[b];
        if (e != b) {
            const int32_t runPoints = (e - b) * factor;
            if (e == b + 1)
                LinearRun(in[b], in[e], fractions, factor, out + written);
            else
                AkimaRun(in + b, e - b, fractions, factor, out + written);
            written += runPoints;
            validCount += static_cast<uint32_t>(runPoints);
            b = e;
            if (ends[b] != b) continue;  // a new run starts where this one ends
        }
        out[written] = sScannerLine{
            .dXYZ = {in[b].dXYZ[0], in[b].dXYZ[1], in[b].dXYZ[2]}, .dIJK = {}, .nValid = in[b].nValid};
        if (in[b].nValid != 0) ++validCount;
        ++written;
        ++b;
    }
    return written;
}

namespace {

// The profile's factor for the frame's line, 0 when the line stays as it is.
int32_t UpScalingFactor(const sScannerFrame& frame, const cScanner& profile)
{
    const int32_t factor = profile.iInterpolationUpScaling;
    if (factor <= 0 || factor > kMaxUpScalingFactor || frame.NbPoints > kMaxUpScalingPoints) return 0;
    return factor;
}

int32_t UpScaleWithProfile(const sScannerFrame& frame, const cScanner& profile, int32_t factor,
                           sScannerLine* out, uint32_t& valid)
{
    return UpScaleScanLine(frame.pPoints, static_cast<int32_t>(frame.NbPoints), out, factor,
                           profile.dInterpolationTolerance0, profile.dInterpolationTolerance1,
                           profile.dInterpolationTolerance2, valid);
}

}  // namespace

ResultCode UpScaleFrame(sScannerFrame* frame, const cScanningSettings& settings)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("CScanner::Interpolate", result, [&]() -> ResultCode {
        if (frame == nullptr) RaiseErrorCode(result, ORX_ERROR_BAD_ARGUMENT, "Invalid parameter");
        if (frame->NbPoints <= 2) return 0;
        const cScanner& profile = settings.GetScanner();
        const int32_t factor = UpScalingFactor(*frame, profile);
        if (factor == 0) return 0;
        // Every line up to the count written is written; none behind it is read.
        auto points = std::make_unique_for_overwrite<sScannerLine[]>(static_cast<std::size_t>(factor) *
                                                                     frame->NbPoints);
        uint32_t valid = 0;
        const int32_t written = UpScaleWithProfile(*frame, profile, factor, points.get(), valid);
        if (written <= 0) return 0;
        delete[] frame->pPoints;
        frame->pPoints = points.release();
        frame->NbPoints = static_cast<uint32_t>(written);
        frame->NbValidPoints = valid;
        return 0;
    });
}

ResultCode UpScaleFrameInto(const sScannerFrame& frame, const cScanningSettings& settings,
                            sScannerLine* lines, std::size_t room, sUpScaledLine& line)
{
    line = {};
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("CScanner::Interpolate", result, [&]() -> ResultCode {
        if (frame.NbPoints <= 2) return 0;
        const cScanner& profile = settings.GetScanner();
        const int32_t factor = UpScalingFactor(frame, profile);
        if (factor == 0 || static_cast<std::size_t>(factor) * frame.NbPoints > room) return 0;
        uint32_t valid = 0;
        const int32_t written = UpScaleWithProfile(frame, profile, factor, lines, valid);
        if (written > 0) line = {.dwCount = static_cast<uint32_t>(written), .dwValidCount = valid};
        return 0;
    });
}
