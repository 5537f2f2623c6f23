/*
 * Turns a probe's parameter block into values along two paths: the geometry the pose solver uses,
 * and the common data record that identifies the probe. The geometry path can fail: it checks the
 * reader after the shared keys and again after the keys of the sensor kind, and hands over its
 * result only when both checks pass. The common data path uses optional reads with defaults and
 * has no error result. The sensor type steers everything else, since it selects which keys are
 * read and how the values are ordered.
 */
#include "vendorlibs/kinematics/solve/probe_geometry.h"

#include <array>
#include <span>

#include "platform/text.h"

namespace kinematics {

namespace {

constexpr double kMaxLength = 10000.0;  // mm
// Ten full turns either way are accepted, so angles need no normalising before they are stored.
constexpr double kMaxAngle = 3600.0;    // degrees
// The order is part of the value numbering: Dz is stored first, so B1RX lands at i = 1 (index 7)
// and B2RZ at i = 12 (index 18).
constexpr std::array<const char*, 12> kBeamKeys{"B1RX", "B2RX", "B1MX", "B2MX", "B1MY", "B2MY",
                                                "B1MZ", "B2MZ", "B1RY", "B2RY", "B1RZ", "B2RZ"};

// N is deduced from the array, so the writer gets the field's exact size, and the bytes alias the
// record itself.
template <std::size_t N>
std::span<std::byte> FieldOf(char (&field)[N])
{
    return std::as_writable_bytes(std::span<char>(field, N));
}

}  // namespace

bool IsContactSensor(uint8_t sensorType)
{
    return sensorType == 0 || sensorType == 2;
}
bool IsScannerSensor(uint8_t sensorType)
{
    return sensorType >= 3 && sensorType <= kMaxSensorType;
}

// The range is not checked here: whatever is not 0, 1 or 2 gets the scanner engine.
uint32_t EngineOfSensorType(uint8_t sensorType)
{
    if (IsContactSensor(sensorType)) return ENGINE_CONTACT_PROBE;
    if (sensorType == 1) return ENGINE_NON_CONTACT_PROBE;
    return ENGINE_SCANNER_PROBE;
}

ResultCode ProbeGeometryFromVars(const VarsBlock& vars, ProbeGeometry& geometry, std::string& error)
{
    VarsReader reader(vars, "probe specs");
    ProbeGeometry result;
    result.sensorType = static_cast<uint8_t>(reader.Integer("SensorType", 0, kMaxSensorType));
    // These results are dropped; the reads serve as range checks. A NumberOfReadings of 9 makes
    // the specs invalid, while an absent key takes its default.
    reader.IntegerOr("NumberOfReadings", 1, 1, 8);
    reader.IntegerOr("EventManagement", 0, 0, 255);
    reader.IntegerOr("ProbeManagement", 0, 0, 255);
    reader.IntegerOr("DelayBetweenReadings", 0, 0, 65535);
    reader.IntegerOr("PLOC", 0, 0, 255);
    reader.IntegerOr("PCOD", 0, 0, 255);
    result.expansionCoefficient = reader.NumberOr("ExpansionCoefficient", 0.0, -1e-3, 1e-3);
    // The sensor type selects the keys read next, so a bad one must stop here.
    if (!reader.Ok()) {
        error = reader.Error();
        return kInvalidSpecs;
    }
    if (IsContactSensor(result.sensorType)) {
        const double dx = reader.NumberOr("Dx", 0.0, -kMaxLength, kMaxLength);
        const double dy = reader.NumberOr("Dy", 0.0, -kMaxLength, kMaxLength);
        const double dz = reader.Number("Dz", -kMaxLength, kMaxLength);
        result.diameter = reader.Number("Diameter", 0.0, kMaxLength);
        result.mount.translation = Eigen::Vector3d(dx, dy, dz);
        result.values = {dx, dy, dz, result.diameter};
    } else if (result.sensorType == 1) {
        // Dz has to be stored first, because the mount below takes it from values.front().
        result.values.push_back(reader.Number("Dz", -kMaxLength, kMaxLength));
        for (const char* key : kBeamKeys)
            result.values.push_back(reader.NumberOr(key, 0.0, -kMaxLength, kMaxLength));
        result.diameter = reader.Number("BDiameter", 0.0, kMaxLength);
        result.values.push_back(result.diameter);
        result.mount.translation = Eigen::Vector3d(0.0, 0.0, result.values.front());
    } else {
        const double dx = reader.Number("Dx", -kMaxLength, kMaxLength);
        const double dy = reader.Number("Dy", -kMaxLength, kMaxLength);
        const double dz = reader.Number("Dz", -kMaxLength, kMaxLength);
        const double rx = reader.NumberOr("RX", 0.0, -kMaxAngle, kMaxAngle);
        const double ry = reader.NumberOr("RY", 0.0, -kMaxAngle, kMaxAngle);
        const double rz = reader.NumberOr("RZ", 0.0, -kMaxAngle, kMaxAngle);
        result.mount = Frame::FromXyzRxRyRz(dx, dy, dz, rx, ry, rz);
        // The angles are kept in degrees as read, next to the mount built from them.
        result.values = {dx, dy, dz, rx, ry, rz};
    }
    if (!reader.Ok()) {
        error = reader.Error();
        return kInvalidSpecs;
    }
    geometry = std::move(result);
    return kOk;
}

sProbeCommonData ProbeCommonDataFromVars(const VarsBlock& vars)
{
    VarsReader reader(vars, "probe specs");
    sProbeCommonData data;
    data.bValid = 1;
    data.Version = 1;
    data.Type = static_cast<uint8_t>(reader.IntegerOr("SensorType", 0, 0, kMaxSensorType));
    // The limits match the width of each field (255 for 8 bits, 65535 for 16), so the casts lose
    // nothing from a value in range.
    data.ProbeManagementCategory = static_cast<uint8_t>(reader.IntegerOr("ProbeManagement", 0, 0, 255));
    data.EventManagement = static_cast<uint8_t>(reader.IntegerOr("EventManagement", 0, 0, 255));
    data.NumberOfDataPerEvent = static_cast<uint8_t>(reader.IntegerOr("NumberOfReadings", 1, 1, 8));
    data.DelayBetweenReadings = static_cast<uint16_t>(reader.IntegerOr("DelayBetweenReadings", 0, 0, 65535));
    platform::WriteAnsiField(reader.TextOr("Description", ""), FieldOf(data.Description));
    data.PLOC = static_cast<uint8_t>(reader.IntegerOr("PLOC", 0, 0, 255));
    data.PCOD = static_cast<uint8_t>(reader.IntegerOr("PCOD", 0, 0, 255));
    platform::WriteAnsiField(reader.TextOr("SerialNumber", ""), FieldOf(data.szSerialNumber));
    data.byHardwareVersion = static_cast<uint8_t>(reader.IntegerOr("HardwareVersion", 0, 0, 255));
    data.dwFirmwareVersion = static_cast<uint32_t>(reader.IntegerOr("FirmwareVersion", 0, 0, 0xFFFFFFFF));
    data.dwFlags = static_cast<uint32_t>(reader.IntegerOr("Flags", 0, 0, 0xFFFFFFFF));
    return data;
}

}  // namespace kinematics
