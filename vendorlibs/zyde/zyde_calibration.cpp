/*
 * Works out a probe diameter from measured points through a small command sequence that shares
 * g_points, g_record and g_bCalibrating. Command 1 loads the points and clears the record, and
 * commands 2 and 14 are refused until it has run. Command 14 copies the caller's record in and
 * calibrates, but leaves the results in g_record, so a further command 2 is needed to fetch them.
 * Command 26 ends the sequence.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "vendorlibs/zyde/zyde.h"
#include "vendorlibs/zyde/zyde_suite.h"

namespace {

struct sZydeCalibrationPoint {
    double x = 0, y = 0, z = 0;
};

// Held for the whole command, callback included, so a callback must not call ZydeCalibrate.
// ZydeSuiteFolder takes the library's own lock inside this one; keep that order.
std::mutex g_calibrationLock;
bool g_bCalibrating = false;
std::vector<sZydeCalibrationPoint> g_points;
std::array<std::byte, kZydeCalibrationRecordSize> g_record{};

// Lines that don't start with three numbers are skipped. A missing file gives no points, which
// shows up when command 14 finds fewer than four.
std::vector<sZydeCalibrationPoint> ReadCalibrationPoints(const std::filesystem::path& file)
{
    std::vector<sZydeCalibrationPoint> points;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream values(line);
        sZydeCalibrationPoint point;
        if (values >> point.x >> point.y >> point.z) points.push_back(point);
    }
    return points;
}

double RecordValue(std::size_t offset)
{
    double value = 0;
    // Copied bytewise because the record is a plain byte array with no promise of alignment for a
    // double.
    std::memcpy(&value, g_record.data() + offset, sizeof value);
    return value;
}

void SetRecordValue(std::size_t offset, double value)
{
    std::memcpy(g_record.data() + offset, &value, sizeof value);
}

// Tells the callback; false when it asks to stop.
bool Report(ZydeCalibrationCallback callback, void* context, uint32_t flags, const std::string& first,
            const std::string& second)
{
    if (callback == nullptr) return true;
    // Each text has its own 81-character half and is cut to 80 characters plus the terminator.
    char texts[2 * kZydeCalibrationTextSize] = {};
    std::snprintf(texts, kZydeCalibrationTextSize, "%s", first.c_str());
    std::snprintf(texts + kZydeCalibrationTextSize, kZydeCalibrationTextSize, "%s", second.c_str());
    return callback(flags, texts, context) != 0;
}

// The probe diameter: the tip centres lie on a sphere of the artefact's radius
// plus the probe's; the spread of their distances to the centroid is the form.
int Calibrate(ZydeCalibrationCallback callback, void* context)
{
    // Four points are the fewest that can determine a sphere.
    if (g_points.size() < 4) return 0;
    if (!Report(callback, context, 1, "Calibrating probe", std::to_string(g_points.size()) + " points"))
        return 0;
    sZydeCalibrationPoint centre;
    for (const sZydeCalibrationPoint& p : g_points) {
        centre.x += p.x;
        centre.y += p.y;
        centre.z += p.z;
    }
    const double count = static_cast<double>(g_points.size());
    centre = {centre.x / count, centre.y / count, centre.z / count};
    double sum = 0, lowest = HUGE_VAL, highest = 0;
    for (const sZydeCalibrationPoint& p : g_points) {
        const double r = std::hypot(p.x - centre.x, p.y - centre.y, p.z - centre.z);
        sum += r;
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
    }
    // Twice the mean radius less the artefact's diameter: a mean of 15 and an artefact of 25 give
    // 5.
    const double diameter = 2.0 * sum / count - RecordValue(kZydeCalibrationDiameter);
    SetRecordValue(kZydeCalibrationResult, diameter);
    SetRecordValue(kZydeCalibrationResult + 8, highest - lowest);
    // Written as a negation so that NaN is rejected too. The results are already in the record by
    // now, so command 2 can show them after a failure.
    if (!(diameter > 0)) return 0;
    char result[kZydeCalibrationTextSize];
    std::snprintf(result, sizeof result, "Diameter %.4f", diameter);
    // An answer of 0 here makes the command return 0 even though the calculation is finished.
    return Report(callback, context, kZydeCalibrationCompleted, "Probe calibration completed", result) ? 1
                                                                                                       : 0;
}

}  // namespace

int ZydeCalibrate(int command, void* record, int, ZydeCalibrationCallback callback, void* context)
{
    std::lock_guard lock(g_calibrationLock);
    switch (command) {
        case 1: {
            const std::optional<std::filesystem::path> suite = ZydeSuiteFolder();
            if (!suite) return 0;
            g_points = ReadCalibrationPoints(*suite / "calibrat" / "probe.dat");
            g_record = {};
            g_bCalibrating = true;
            return 1;
        }
        case 2:
            if (!g_bCalibrating || record == nullptr) return 0;
            std::memcpy(record, g_record.data(), g_record.size());
            return 1;
        case 14:
            if (!g_bCalibrating || record == nullptr) return 0;
            std::memcpy(g_record.data(), record, g_record.size());
            return Calibrate(callback, context);
        case 26:
            g_bCalibrating = false;
            g_points.clear();
            return 1;
        default:
            return 0;
    }
}
