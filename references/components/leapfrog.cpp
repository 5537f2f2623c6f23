/*
 * Loads a leapfrog from a file or measures it from six points, then applies it to every reading.
 * Loading from a path reads the whole file and hands its text to the text Init; measuring fits a
 * transform and makes up an id from the clock. During a reading the leapfrogs share two running
 * transforms in the reading, one per storage class, so the order in which they are checked decides
 * the result.
 */
#include "references/components/leapfrog.h"

#include <array>

#include "foundation/error_raising.h"
#include "references/files/reference_text.h"
#include "references/fits/point_set_best_fit.h"
#include "references/geometry/geometry_transforms.h"

namespace {

// Windows file time of a Unix time: 100 ns units since 1601-01-01.
uint64_t FileTimeOf(platform::UnixMillis ms)
{
    // The shift is added in milliseconds, before the scaling: Unix time 1000 gives 11644473601000
    // * 10000 = 116444736010000000.
    constexpr int64_t kEpochDifferenceMs = 11644473600000;
    return static_cast<uint64_t>(ms + kEpochDifferenceMs) * 10000u;
}

}  // namespace

ResultCode cLeapfrog::LoadAndCheckKind(std::string_view path, bool* ok)
{
    const ResultCode code = Init(path);
    if (ok != nullptr) *ok = code == 0;
    return code;
}

ResultCode cLeapfrog::Init(std::string_view path)
{
    ResultCode result = ORX_ERROR_FILE_ACCESS;
    return KELT_GUARDED("cLeapfrog::Init", result, [&]() -> ResultCode {
        std::string bytes;
        if (!reftext::ReadWholeFile(path, bytes)) RaiseError("Error opening file: %s", path);
        const std::string text = reftext::TextModeContent(bytes);
        // The code of the text Init is passed on, in place of the file access code that stands for
        // an unreadable file.
        if (const ResultCode code = Init(text.data(), text.size()); code != 0)
            RaiseErrorCode(result, code, "Error opening file: %s", path);
        m_nKind = REFERENCE_LEAPFROG;
        m_bLoaded = 1;
        return 0;
    });
}

int cLeapfrog::Check(sGeoFrame& first, sGeoFrame& second, sReferenceReading& reading)
{
    sGeoTransform& accumulated =
        m_nStorage == REFERENCE_STORAGE_TEMPORARY ? reading.TemporaryLeapfrogs : reading.StoredLeapfrogs;
    // A copy, because the accumulation is both an operand and the destination of the composition.
    const sGeoTransform before = accumulated;
    GeoComposeTransforms(before, m_Transform, accumulated);
    // The return comes after the composition, so a leapfrog that is not active still counts. With
    // A, B and C checked in that order and B active, B moves the frames by A and B together; C
    // only adds to the accumulation.
    if (m_bLocked == 0) return REFERENCE_NO_CHANGE;
    GeoTransformFrame(first, first, accumulated);
    GeoTransformFrame(second, second, accumulated);
    return REFERENCE_ACTIVE;
}

ResultCode cLeapfrog::InitFromPoints(std::string_view text, platform::Clock& clock)
{
    ResultCode result = ORX_ERROR_NOT_INITIALIZED;
    return KELT_GUARDED("cLeapfrog::InitFromPoints", result, [&]() -> ResultCode {
        const std::vector<std::string_view> lines = reftext::SplitAtLineFeeds(text);
        std::array<sGeoPoint, 6> points{};
        for (std::size_t i = 0; i < points.size(); ++i) {
            reftext::cNumberScanner numbers(i < lines.size() ? lines[i] : std::string_view());
            if (!numbers.Real(points[i].x) || !numbers.Real(points[i].y) || !numbers.Real(points[i].z))
                RaiseError("Line %d: three numbers expected", static_cast<int>(i + 1));
        }
        // A local result, so a failed fit leaves m_Transform, the kind and the id as they were. If
        // every target reads 100 more in x after the move, the transform shifts x by -100.
        sGeoTransform transform;
        // The targets measured after the move (4 to 6) onto those before it (1 to 3).
        if (BestFit(std::span(points).subspan(3, 3), std::span(points).subspan(0, 3), transform, 1e-6,
                    kBestFitAllFreedoms) != 1)
            RaiseError("The six points give no transform");
        m_Transform = transform;
        m_bLoaded = 1;
        m_nKind = REFERENCE_LEAPFROG;
        m_qwId = FileTimeOf(clock.Now());
        // The text holds the id in decimal. cReference::GetId would read it as hexadecimal, but
        // cLeapfrog overrides GetId to return m_qwId.
        m_strGUID = std::to_string(m_qwId);
        return 0;
    });
}
