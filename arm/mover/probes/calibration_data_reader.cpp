/*
 * Turns calibration data sets into input for the kinematic library. ReadPoses resolves a file
 * against its root, opens it, checks the header's encoder count and passes each scan line to
 * PoseOfScanLine, which collects readings through AddReading and accepts the line once it has at
 * least one. ReadDataSetProbeId needs only a header property, found with the same PropertyMap
 * lookup. Both put a cDataSetCloser on the data set before opening it, so a raised error closes it
 * too.
 */
#include "arm/mover/probes/calibration_data_reader.h"

#include <algorithm>

#include "foundation/error_raising.h"
#include "foundation/text/number_text.h"
#include "platform/folders.h"
#include "platform/io/path_containment.h"
#include "references/calibdata/calib_data_set.h"

namespace {

// Closes the data set when the scope ends, whichever way it ends.
class cDataSetCloser {
public:
    explicit cDataSetCloser(CCalibDataSet& dataSet) : m_dataSet(dataSet) {}
    ~cDataSetCloser() { m_dataSet.Close(); }
    cDataSetCloser(const cDataSetCloser&) = delete;
    cDataSetCloser& operator=(const cDataSetCloser&) = delete;

private:
    CCalibDataSet& m_dataSet;
};

// A missing variable, one without a map and one with an empty map all give null, so callers test
// one pointer. The pointer does not own the map: use it only while the data set lives.
const tVariableMap* PropertyMap(const CCalibDataSet& dataSet, const char* name)
{
    if (!dataSet.m_Vars.Exists(name)) return nullptr;
    const cVariable& variable = dataSet.m_Vars.Get(name);
    return variable.m_pMap && !variable.m_pMap->empty() ? variable.m_pMap.get() : nullptr;
}

// Fills the slot at readingCount and then advances the count. The caller must make sure the count
// is below kMaxReadings.
void AddReading(kinematics::sCalibrationPose& pose,
                const std::array<sCalibEncoderReading, kCalibMaxEncoders>& latch)
{
    auto& reading = pose.sample.readings[pose.readingCount];
    for (std::size_t k = 0; k < kCalibMaxEncoders && k < reading.size(); ++k) {
        reading[k].count = latch[k].lPosition;
        // The cast takes the low 16 bits as a signed value: 65535 becomes -1.
        reading[k].interpolation1 = static_cast<int16_t>(latch[k].wSin);
        reading[k].interpolation2 = static_cast<int16_t>(latch[k].wCos);
    }
    ++pose.readingCount;
}

// The pose of a scan line; false when it holds no valid raw arm sample.
bool PoseOfScanLine(const sCalibScanLine& line, uint32_t axisCount, uint32_t latchesCarried,
                    kinematics::sCalibrationPose& pose)
{
    pose = {};
    pose.axisCount = axisCount;
    pose.readingCount = 0;
    // The count stored in the line is capped, so a larger one cannot carry the loop beyond
    // kCalibMaxRawArmPos samples.
    const uint32_t samples = std::min(line.dwNbRawArmPos, kCalibMaxRawArmPos);
    for (uint32_t s = 0; s < samples; ++s) {
        const sCalibRawArmPos& raw = line.RawArmPositions[s];
        if (raw.bValid == 0) continue;
        // The first valid sample gives the pose its time stamp and trigger index; later ones only
        // add readings.
        if (pose.readingCount == 0) {
            pose.sample.timeStamp = raw.dwTimeStamp;
            pose.sample.triggerIndex = raw.dwTriggerIndex;
        }
        // With 3 latches per sample and room for 8 readings, three valid samples contribute 3, 3
        // and 2; the rest is dropped.
        for (uint32_t latch = 0; latch < latchesCarried && pose.readingCount < kinematics::kMaxReadings;
             ++latch)
            AddReading(pose, raw.EncoderReadings[latch]);
    }
    if (pose.readingCount == 0) return false;
    // A null point array counts as no points, and the line still yields a pose.
    const uint32_t points = line.pScanPoints ? line.dwNbScanPoints : 0;
    for (uint32_t i = 0; i < points; ++i) {
        const sCalibScanPoint& point = line.pScanPoints[i];
        if (point.bValid != 0) pose.scanPoints.emplace_back(point.X, point.Y, point.Z);
    }
    return true;
}

ResultCode ReadPoses(const std::filesystem::path& root, const std::filesystem::path& file,
                     kinematics::sCalibrationData& data)
{
    ResultCode result = kinematics::kFileAccess;
    return KELT_GUARDED("ReadCalibrationDataSet", result, [&]() -> ResultCode {
        std::filesystem::path resolved;
        if (!platform::ResolveInsideFolder(root, file, resolved))
            RaiseError("'%s' is not inside '%s'", file.string(), root.string());
        CCalibDataSet dataSet;
        const cDataSetCloser closer(dataSet);
        if (!dataSet.Open(platform::FromNativePath(resolved), true, false, true))
            RaiseError("Could not open '%s'", resolved.string());
        // The file is open from here on, so a raised error now reports bad input instead of a file
        // access failure.
        result = kinematics::kBadInputData;
        // A missing count becomes 0 and is refused by the range check below.
        const int32_t encoders =
            dataSet.m_Vars.Exists("Nb encoders") ? dataSet.m_Vars.Get("Nb encoders").m_iValue : 0;
        if (encoders < 1 || encoders > static_cast<int32_t>(kCalibMaxEncoders))
            RaiseError("'%s' has %ld encoders", resolved.string(), static_cast<long>(encoders));
        // A text body that states 0 latches is still read with one.
        const uint32_t latchesCarried =
            dataSet.m_dwRowParsingMethod == CALIB_ROWS_BINARY
                ? 1
                : std::clamp<uint32_t>(dataSet.m_dwNbLatchesPerPoint, 1, kCalibMaxLatches);
        // The artefact is optional, unlike the encoder count: without it the diameter in data is
        // left as it was.
        if (const tVariableMap* artefact = PropertyMap(dataSet, "Artefact")) {
            const auto diameter = artefact->find("Diameter");
            if (diameter != artefact->end()) data.artefactDiameter = ReadDouble(diameter->second);
        }
        for (const sCalibScan& scan : dataSet.m_LstScans)
            for (const sCalibPass& pass : scan.LstPasses)
                for (const sCalibScanLine& line : pass.LstPassElts) {
                    kinematics::sCalibrationPose pose;
                    if (PoseOfScanLine(line, static_cast<uint32_t>(encoders), latchesCarried, pose))
                        data.poses.push_back(std::move(pose));
                }
        return kinematics::kOk;
    });
}

}  // namespace

// Errors are raised to the caller's guard. Only a failed open changes result; a missing property
// or item leaves the code the caller had set.
uint64_t ReadDataSetProbeId(const std::string& systemPath, ResultCode& result)
{
    CCalibDataSet dataSet;
    const cDataSetCloser closer(dataSet);
    if (!dataSet.Open(systemPath, true, false, true))
        RaiseErrorCode(result, ORX_ERROR_NOT_FOUND, "Could not open '%s'", systemPath);
    const tVariableMap* probe = PropertyMap(dataSet, "Probe");
    if (probe == nullptr) RaiseError("'Probe' property is empty");
    const auto id = probe->find("ID");
    if (id == probe->end()) RaiseError("Unable to find 'Probe.ID' property");
    // An ID that does not read as a number gives 0 and raises nothing.
    return ReadUInt64(id->second).value_or(0);
}

kinematics::CalibrationFileReader MakeCalibrationFileReader(const std::filesystem::path& root)
{
    // The root is captured by value because the reader is called after this function has returned.
    return [root](const std::filesystem::path& file, kinematics::sCalibrationData& data) {
        return ReadPoses(root, file, data);
    };
}
