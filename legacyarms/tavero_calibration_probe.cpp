/*
 * Calibrates the probe from a data file that a client names and hands back two result values.
 * CalibrateProbe accepts only a file inside the calibration data folder, copies its data part to
 * "probe.dat" in the calibrat folder and then takes the library through a fixed series of
 * ZydeCalibrate calls that share one record. During the calibration call ProbeCalibrationCallback
 * logs the library's texts and answers each with 1 or 2. The arm lock is held from the copy to the
 * end, since file and calls belong together.
 */
#include <cstdio>
#include <filesystem>

#include "foundation/error_raising.h"
#include "foundation/files/text_file.h"
#include "foundation/log/log.h"
#include "legacyarms/tavero.h"
#include "legacyarms/tavero_armspecs_folders.h"
#include "platform/folders.h"
#include "platform/io/path_containment.h"

namespace {

constexpr double kNoCalibrationResult = 999.999;
constexpr std::size_t kCalibrationDataStart = 3;  // "$$" and its line feed

void SetCalibrationField(std::array<std::byte, kZydeCalibrationRecordSize>& record, std::size_t offset,
                         uint32_t value)
{
    std::memcpy(record.data() + offset, &value, sizeof value);
}

}  // namespace

int CTavero::CalibrateProbe(const std::string& path, std::array<double, 2>& result)
{
    LogInfo("CTavero::CalibrateProbe");
    // Set before the first check, so a refused or failed call leaves 999.999 in both values and
    // not numbers of an earlier run.
    result = {kNoCalibrationResult, kNoCalibrationResult};
    std::string calibData;
    {
        std::lock_guard lock(m_context.settings.Lock());
        calibData = m_context.settings.m_Directories.sCalibDataFiles;
    }
    // A client names the file: it must lie inside the CalibData folder.
    std::filesystem::path resolved;
    if (!platform::ResolveInsideFolder(platform::ToNativePath(calibData), platform::ToNativePath(path),
                                       resolved) ||
        !std::filesystem::is_regular_file(resolved)) {
        LogError("Probe calibration refused: '%s' is not a file of '%s'", path, calibData);
        return 0;
    }
    std::string text;
    ReadTextFile(platform::FromNativePath(resolved), text);
    double diameter = 0;
    constexpr std::string_view kDiameter = "Sphere Diameter:";
    // This has to come before the cut below, which removes the header. Without the line, or
    // without a number after it, the diameter stays 0 and the calibration goes on with that.
    if (const auto at = text.find(kDiameter); at != std::string::npos) {
        std::sscanf(text.c_str() + at + kDiameter.size(), "%lf", &diameter);
        LogInfo("Probe Cal. Diameter: %f", diameter);
    }
    // Keeps only what follows the "$$" line: in "head$$\n1 2" the marker is at 4, so 7 characters
    // go and "1 2" is left. The min covers a text that ends right after "$$"; a text without the
    // marker is kept whole.
    if (const auto marker = text.find("$$"); marker != std::string::npos)
        text.erase(0, std::min(text.size(), marker + kCalibrationDataStart));

    std::lock_guard armLock(m_csArm);
    // The empty text is tested first, so that it does not overwrite an existing "probe.dat".
    if (text.empty() ||
        !WriteTextFile(m_strSuiteFolder + ArmspecsEntryName(m_strSuiteFolder, "calibrat") + "\\probe.dat",
                       text)) {
        LogInfo("Probe calibration failed. Cannot copy data file.");
        return 0;
    }
    uint64_t probeId = 0;
    {
        std::lock_guard recordLock(m_csRecord);
        probeId = m_CurrentProbe.qwProbeId;
    }
    // Only the low 16 bits of the id are passed on: 0x12345 becomes 0x2345.
    ZydeChangeProbes(static_cast<int>(probeId & 0xFFFF));
    ZydeCalibrate(1, nullptr, 0, nullptr, nullptr);
    std::array<std::byte, kZydeCalibrationRecordSize> record{};
    ZydeCalibrate(2, record.data(), 0, nullptr, nullptr);
    // These fields are set after the command 2 call on the same record, so that call cannot undo
    // them before command 14 gets the record.
    SetCalibrationField(record, 132, 0);
    SetCalibrationField(record, 136, 1);
    SetCalibrationField(record, 140, 0);
    SetCalibrationField(record, 144, 0);
    std::memset(record.data() + 152, 0, 56);
    std::memcpy(record.data() + kZydeCalibrationDiameter, &diameter, sizeof diameter);
    const int converged = ZydeCalibrate(14, record.data(), 0, &CTavero::ProbeCalibrationCallback, this);
    ZydeCalibrate(2, record.data(), 0, nullptr, nullptr);
    // Copied whether or not the data converged; the caller has to go by the return value, which is
    // 0 on failure.
    std::memcpy(result.data(), record.data() + kZydeCalibrationResult, sizeof(double) * 2);
    ZydeCalibrate(26, nullptr, 0, nullptr, nullptr);
    if (converged != 0)
        LogInfo("Probe calibration successful. Result: %lf %lf", result[0], result[1]);
    else
        LogInfo("Probe calibration failed. Data did not converge.");
    return converged;
}

int CTavero::ProbeCalibrationCallback(uint32_t flags, const char* texts, void*)
{
    // Two text fields of fixed size lie one behind the other. The bounded length keeps each read
    // inside its field even when the text fills it without a terminator.
    const std::string first(texts, ::strnlen(texts, kZydeCalibrationTextSize));
    const std::string second(texts + kZydeCalibrationTextSize,
                             ::strnlen(texts + kZydeCalibrationTextSize, kZydeCalibrationTextSize));
    LogInfo("Probe Calibration Callback\n%hs\n%hs", first, second);
    if ((flags & kZydeCalibrationCompleted) == 0) return 1;
    LogInfo("Probe Calibration completed");
    return 2;
}
