/*
 * Turns the kit's calls into reads and writes on one sensor object and works out from the latches
 * which stripes exist. The public calls apart from GetErrorString pass through Enter, directly or
 * by way of GetSetting and SetSetting, and stop at the first non-zero code. Settings and the
 * description live in the sensor; the kit itself holds the latch matrices, the acquisition flags
 * and the calculated parameters. A scan selects a mode, starts the acquisition, adds a matrix per
 * latch, closes the latches and ends the acquisition. Stripes are not stored: each request derives
 * them again from the matrices and the current settings.
 */
#include "vendorlibs/brx/brx_kit.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "foundation/log/log.h"

using namespace brxkit;

namespace {

// Compared with the sensor's "AcquisitionMode" setting in StripeFirstLatch; other values take the
// branch with one latch per stripe.
constexpr int32_t kContinuousMode = 0;

// The texts of the kit's own codes; a sensor code carries the sensor's texts.
struct sKitText {
    int32_t code;
    const char* text;
};
// Searched linearly, so the order of the rows is free. A code without a row makes GetErrorString
// return 1.
constexpr sKitText kKitTexts[] = {
    {kCodeNotReady, "Sensor not ready"},
    {kCodeBusy, "Sensor busy"},
    {kCodeLatchesClosed, "Latch sequence already closed"},
    {kCodeCommunication, "No communication with the sensor"},
    {kCodeNotInitialized, "Sensor not initialised"},
    {kCodeBadArgument, "Invalid argument"},
    {kCodeNotAvailable, "Data not available"},
};

}  // namespace

// Does not go through Enter, so it can still describe a code when no sensor is attached. When it
// returns 1, the output arguments keep their old contents.
int32_t CbrXKit::GetErrorString(int32_t code, int32_t* sensorCode, std::string& text1,
                                std::string& text2) const
{
    // Without a sensor this code falls through to the table, which has no row for it, and the call
    // returns 1.
    if (code == kCodeSensor && m_pSensor != nullptr) {
        const sBrXSensorDescription& description = m_pSensor->Description();
        text1 = description.sErrorText1;
        text2 = description.sErrorText2;
        if (sensorCode != nullptr) *sensorCode = description.iSensorErrorCode;
        return 0;
    }
    const auto* known = std::find_if(std::begin(kKitTexts), std::end(kKitTexts),
                                     [code](const sKitText& t) { return t.code == code; });
    if (known == std::end(kKitTexts)) return 1;
    text1 = "brX kit";
    text2 = known->text;
    if (sensorCode != nullptr) *sensorCode = 0;
    return 0;
}

// The order of the checks decides which code the caller sees: a missing sensor comes first because
// the next two tests dereference it, and an injected code wins over a missing connection. `call`
// is the key under which the sensor looks up the injected code, so changing the string changes
// which injections apply.
int32_t CbrXKit::Enter(const char* call, bool needsConnection)
{
    if (m_pSensor == nullptr) return kCodeCommunication;
    if (const int32_t injected = m_pSensor->InjectedCode(call); injected != 0) return injected;
    if (needsConnection && !m_pSensor->IsConnected()) return kCodeNotInitialized;
    return 0;
}

// The setting's name also serves as the injection key. The getter and setter of one setting
// therefore share a key: a code injected for "EFMBufferSize" is looked up by both GetEFMBufferSize
// and SetEFMBufferSize.
int32_t CbrXKit::GetSetting(const char* name, int32_t* value)
{
    if (const int32_t code = Enter(name); code != 0) return code;
    if (value == nullptr) return kCodeBadArgument;
    *value = m_pSensor->Setting(name);
    return 0;
}

int32_t CbrXKit::SetSetting(const char* name, int32_t value)
{
    if (const int32_t code = Enter(name); code != 0) return code;
    m_pSensor->SetSetting(name, value);
    return 0;
}

// An unconnected sensor is an answer here, not an error, hence the false passed to Enter: the
// result is 1 and not kCodeNotInitialized. A non-zero result can also be an injected code or the
// one for a missing sensor.
int32_t CbrXKit::IsInitialized()
{
    if (const int32_t code = Enter("IsInitialized", false); code != 0) return code;
    return m_pSensor->IsConnected() ? 0 : 1;
}

int32_t CbrXKit::Initialize(const std::string& address, uint16_t port, int32_t powerOn, int32_t)
{
    // Stored before Enter, so the address and port of a failed attempt are kept as well.
    m_sAddress = address;
    m_wPort = port;
    LogTrace("brX kit - sensor %s:%u", address.c_str(), static_cast<uint32_t>(port));
    if (const int32_t code = Enter("Initialize", false); code != 0) return code;
    return m_pSensor->Connect(address, port, powerOn != 0);
}

// Needs no connection, so it can be called after a failed Initialize. The latch matrices go with
// the sensor, so stripes of the last scan can't be read afterwards.
int32_t CbrXKit::ReleaseSensor()
{
    if (const int32_t code = Enter("ReleaseSensor", false); code != 0) return code;
    m_pSensor->Release();
    m_bAcquiring = false;
    m_LatchMatrices.clear();
    return 0;
}

int32_t CbrXKit::GetVersion(std::string& text)
{
    if (const int32_t code = Enter("GetVersion", false); code != 0) return code;
    text = m_pSensor->Description().sVersion;
    return 0;
}

int32_t CbrXKit::GetSysVersion(std::string& text, const std::string&, uint16_t)
{
    if (const int32_t code = Enter("GetSysVersion"); code != 0) return code;
    text = m_pSensor->Description().sSysVersion;
    return 0;
}

int32_t CbrXKit::GetType(int32_t* type)
{
    if (const int32_t code = Enter("GetType"); code != 0) return code;
    *type = m_pSensor->Description().iType;
    return 0;
}

int32_t CbrXKit::GetSysFunction(int32_t* bits)
{
    if (const int32_t code = Enter("GetSysFunction"); code != 0) return code;
    *bits = m_pSensor->Description().iSysFunction;
    return 0;
}

int32_t CbrXKit::SetBeepLevel(int32_t level)
{
    return SetSetting("BeepLevel", level);
}

int32_t CbrXKit::SetSensorPowerState(int32_t on)
{
    if (const int32_t code = Enter("SetSensorPowerState"); code != 0) return code;
    m_pSensor->SetPower(on != 0);
    return 0;
}

int32_t CbrXKit::GetSensorParameter(double* zBaseOffset, double* zOffset, double* zNear, double* zFar)
{
    if (const int32_t code = Enter("GetSensorParameter"); code != 0) return code;
    const sBrXSensorDescription& d = m_pSensor->Description();
    *zBaseOffset = d.dZBaseOffset;
    *zOffset = d.dZOffset;
    *zNear = d.dZNear;
    *zFar = d.dZFar;
    return 0;
}

int32_t CbrXKit::GetFilter(int32_t type, int32_t* value)
{
    if (const int32_t code = Enter("GetFilter"); code != 0) return code;
    *value = m_pSensor->Setting(type == 0 ? "Filter0" : "Filter1");
    return type == 0 || type == 1 ? 0 : kCodeBadArgument;
}

// Type 1 is more than a stored value: StripeFirstLatch reads "Filter1" for the distance between
// stripes, so changing it regroups latches that have already been added.
int32_t CbrXKit::SetFilter(int32_t type, int32_t value)
{
    if (const int32_t code = Enter("SetFilter"); code != 0) return code;
    if (type != 0 && type != 1) return kCodeBadArgument;
    m_pSensor->SetSetting(type == 0 ? "Filter0" : "Filter1", value);
    return 0;
}

int32_t CbrXKit::GetAvailableFilterTypes(uint32_t* count)
{
    if (const int32_t code = Enter("GetAvailableFilterTypes"); code != 0) return code;
    *count = m_pSensor->Description().dwFilterTypes;
    return 0;
}

int32_t CbrXKit::SetZMoveFilter(int32_t number, double zLimit)
{
    if (const int32_t code = Enter("SetZMoveFilter"); code != 0) return code;
    m_pSensor->SetSetting("ZMoveFilterNumber", number);
    m_pSensor->SetRealSetting("ZMoveFilterZLimit", zLimit);
    return 0;
}

// Reports sizes, so valid indices run from 0 to one less: with 3 modes, the calls that take a mode
// accept 0, 1 and 2.
int32_t CbrXKit::GetMaxCalibratedMode(int32_t* modes, int32_t* sensitivities)
{
    if (const int32_t code = Enter("GetMaxCalibratedMode"); code != 0) return code;
    *modes = static_cast<int32_t>(m_pSensor->Description().modes.size());
    *sensitivities = static_cast<int32_t>(m_pSensor->Description().sensitivities.size());
    return 0;
}

int32_t CbrXKit::GetCalibratedModeState(int32_t mode, int32_t* available)
{
    if (const int32_t code = Enter("GetCalibratedModeState"); code != 0) return code;
    const auto& modes = m_pSensor->Description().modes;
    if (mode < 0 || mode >= static_cast<int32_t>(modes.size())) return kCodeBadArgument;
    *available = modes[mode].bCalibrated ? 1 : 0;
    return 0;
}

int32_t CbrXKit::GetCalibratedSensState(int32_t sensitivity, int32_t* available)
{
    if (const int32_t code = Enter("GetCalibratedSensState"); code != 0) return code;
    const auto& sensitivities = m_pSensor->Description().sensitivities;
    if (sensitivity < 0 || sensitivity >= static_cast<int32_t>(sensitivities.size())) return kCodeBadArgument;
    *available = sensitivities[sensitivity].bCalibrated ? 1 : 0;
    return 0;
}

int32_t CbrXKit::GetCalibratedModeName(int32_t mode, std::string& name)
{
    if (const int32_t code = Enter("GetCalibratedModeName"); code != 0) return code;
    const auto& modes = m_pSensor->Description().modes;
    if (mode < 0 || mode >= static_cast<int32_t>(modes.size())) return kCodeBadArgument;
    name = modes[mode].sName;
    return 0;
}

int32_t CbrXKit::GetCalibratedSensName(int32_t sensitivity, std::string& name)
{
    if (const int32_t code = Enter("GetCalibratedSensName"); code != 0) return code;
    const auto& sensitivities = m_pSensor->Description().sensitivities;
    if (sensitivity < 0 || sensitivity >= static_cast<int32_t>(sensitivities.size())) return kCodeBadArgument;
    name = sensitivities[sensitivity].sName;
    return 0;
}

int32_t CbrXKit::GetMaxParameters(int32_t* count)
{
    if (const int32_t code = Enter("GetMaxParameters"); code != 0) return code;
    *count = m_pSensor->Description().iMaxParameters;
    return 0;
}

int32_t CbrXKit::GetModeParameter(int32_t mode, int32_t parameter, double* value)
{
    if (const int32_t code = Enter("GetModeParameter"); code != 0) return code;
    const auto& modes = m_pSensor->Description().modes;
    // The upper bound is the fixed size kModeParameterCount, not the count that GetMaxParameters
    // reports.
    if (mode < 0 || mode >= static_cast<int32_t>(modes.size()) || parameter < 0 ||
        parameter >= static_cast<int32_t>(kModeParameterCount))
        return kCodeBadArgument;
    *value = modes[mode].dParameters[parameter];
    return 0;
}

int32_t CbrXKit::SetActiveMode(int32_t mode, int32_t sensitivity)
{
    if (const int32_t code = Enter("SetActiveMode"); code != 0) return code;
    const sBrXSensorDescription& d = m_pSensor->Description();
    // Both indices are checked before anything is written, so a rejected call leaves the previous
    // mode, sensitivity and calculated parameters in force.
    if (mode < 0 || mode >= static_cast<int32_t>(d.modes.size()) || sensitivity < 0 ||
        sensitivity >= static_cast<int32_t>(d.sensitivities.size()))
        return kCodeBadArgument;
    m_pSensor->SetSetting("ActiveMode", mode);
    m_pSensor->SetSetting("ActiveSensitivity", sensitivity);
    // Replaces whatever SetCalculatedPara stored before. A caller with its own parameters has to
    // set them after choosing the mode.
    m_CalculatedParameters = d.modes[mode].CalculatedParameters;
    return 0;
}

int32_t CbrXKit::SetLatchParameter(int32_t mode, int32_t type, int32_t frequency, void*)
{
    if (const int32_t code = Enter("SetLatchParameter"); code != 0) return code;
    m_pSensor->SetSetting("LatchMode", mode);
    m_pSensor->SetSetting("LatchType", type);
    m_pSensor->SetSetting("LatchFrequency", frequency);
    return 0;
}

int32_t CbrXKit::GetHighDefinition(int32_t mode, int32_t* factor)
{
    if (const int32_t code = Enter("GetHighDefinition"); code != 0) return code;
    const auto& modes = m_pSensor->Description().modes;
    if (mode < 0 || mode >= static_cast<int32_t>(modes.size())) return kCodeBadArgument;
    *factor = modes[mode].iHighDefinition;
    return 0;
}

// Goes through SetSetting, so its injection key is "HighDefinition" and not the method's name. The
// mode argument is ignored; one factor is stored for the sensor.
int32_t CbrXKit::SetHighDefinition(int32_t, int32_t factor)
{
    return SetSetting("HighDefinition", factor);
}

int32_t CbrXKit::GetCalculatedPara(BRXSCANPM* parameters)
{
    if (const int32_t code = Enter("GetCalculatedPara"); code != 0) return code;
    const sBrXMode* mode = ActiveMode();
    if (mode == nullptr) return kCodeNotAvailable;
    *parameters = mode->CalculatedParameters;
    return 0;
}

// Changes only the kit's copy, which StripeFirstLatch uses to group latches into stripes; hence no
// connection is needed.
int32_t CbrXKit::SetCalculatedPara(BRXSCANPM parameters)
{
    if (const int32_t code = Enter("SetCalculatedPara", false); code != 0) return code;
    m_CalculatedParameters = parameters;
    return 0;
}

int32_t CbrXKit::GetMaxKeyStone(double* k1, double* k2, double* k3, double* k4)
{
    if (const int32_t code = Enter("GetMaxKeyStone"); code != 0) return code;
    const double* k = m_pSensor->Description().dMaxKeyStone;
    *k1 = k[0], *k2 = k[1], *k3 = k[2], *k4 = k[3];
    return 0;
}

int32_t CbrXKit::GetKeyStone(double* k1, double* k2, double* k3, double* k4)
{
    if (const int32_t code = Enter("GetKeyStone"); code != 0) return code;
    const double* k = m_pSensor->Description().dKeyStone;
    *k1 = k[0], *k2 = k[1], *k3 = k[2], *k4 = k[3];
    return 0;
}

int32_t CbrXKit::GetKeyStoneMode(int32_t* mode)
{
    if (const int32_t code = Enter("GetKeyStoneMode"); code != 0) return code;
    *mode = m_pSensor->Description().iKeyStoneMode;
    return 0;
}

int32_t CbrXKit::GetUseKeyStone(int32_t* use)
{
    if (const int32_t code = Enter("GetUseKeyStone"); code != 0) return code;
    *use = m_pSensor->Description().iUseKeyStone;
    return 0;
}

// Also restarts a running acquisition: the old matrices are dropped, so the next latch to add is
// number 1 again, and the latch sequence is reopened.
int32_t CbrXKit::StartAcquisition()
{
    if (const int32_t code = Enter("StartAcquisition"); code != 0) return code;
    m_LatchMatrices.clear();
    m_bAcquiring = true;
    m_bLatchesClosed = false;
    m_pSensor->StartAcquisition();
    return 0;
}

// Keeps the matrices, so stripes can still be counted and read after the scan, until
// DeleteStripeData, ReleaseSensor or the next start.
int32_t CbrXKit::EndAcquisition()
{
    if (const int32_t code = Enter("EndAcquisition"); code != 0) return code;
    m_bAcquiring = false;
    m_pSensor->EndAcquisition();
    return 0;
}

// The source of the count changes with the state. During acquisition it is what the sensor has
// seen, which tells the caller which latches still need a matrix; afterwards it is the number of
// matrices added. With 10 latches seen and 8 added, the answer drops from 10 to 8 at
// EndAcquisition.
int32_t CbrXKit::GetNumLatchedPoints(int32_t* count)
{
    if (const int32_t code = Enter("GetNumLatchedPoints"); code != 0) return code;
    *count = m_bAcquiring ? m_pSensor->LatchesSeen() : static_cast<int32_t>(m_LatchMatrices.size());
    return 0;
}

int32_t CbrXKit::AddLatchPoint(int32_t latch, const double* matrix)
{
    if (const int32_t code = Enter("AddLatchPoint"); code != 0) return code;
    // Latches come in order, each once, and only those the sensor has seen.
    if (!m_bAcquiring || latch != static_cast<int32_t>(m_LatchMatrices.size()) + 1 ||
        latch > m_pSensor->LatchesSeen())
        return kCodeBadArgument;
    // Copies the values, so the caller may reuse its buffer. The position in the vector is the
    // latch number less one, which the lookup in GetStripeData relies on.
    m_LatchMatrices.emplace_back(matrix, matrix + kLatchMatrixSize);
    m_pSensor->LatchAdded(latch, matrix);
    return 0;
}

// Succeeds once per acquisition and only while it runs, so it belongs before EndAcquisition. A
// second call, or one outside an acquisition, gets kCodeLatchesClosed.
int32_t CbrXKit::EndLatchPoint()
{
    if (const int32_t code = Enter("EndLatchPoint"); code != 0) return code;
    if (m_bLatchesClosed || !m_bAcquiring) return kCodeLatchesClosed;
    m_bLatchesClosed = true;
    return 0;
}

// Example for continuous mode with parameter 8 = 4, "Filter1" = 1 and parameter 9 = 2: the step is
// (1 + 1) x 2 = 4, so stripe 3 starts at latch 9 and needs latches 9 to 12. With 11 matrices added
// the result is 0, with 12 it is 9.
int32_t CbrXKit::StripeFirstLatch(int32_t stripe) const
{
    const int32_t added = static_cast<int32_t>(m_LatchMatrices.size());
    if (stripe < 1) return 0;
    if (m_pSensor->Setting("AcquisitionMode") != kContinuousMode) return stripe <= added ? stripe : 0;
    // The lower limit of 1 covers parameters that are still zero, as they are before SetActiveMode
    // or SetCalculatedPara: a stripe then takes one latch.
    const int32_t latches = std::max(1, m_CalculatedParameters.values[8]);
    const int32_t step = (m_pSensor->Setting("Filter1") + 1) * std::max(1, m_CalculatedParameters.values[9]);
    // Widened to 64 bits because the stripe number comes from the caller and the product could
    // exceed 32 bits. The result is narrowed only once it is known to lie within the added
    // latches.
    const int64_t first = 1 + static_cast<int64_t>(stripe - 1) * step;
    return first + latches - 1 <= added ? static_cast<int32_t>(first) : 0;
}

// Tries stripes from 1 upwards until one is incomplete. With 4 latches per stripe, a step of 4 and
// 11 matrices, stripes 1 and 2 are complete and stripe 3 is not, so the count is 2.
int32_t CbrXKit::GetNumStripes(int32_t* count)
{
    if (const int32_t code = Enter("GetNumStripes"); code != 0) return code;
    int32_t stripes = 0;
    while (StripeFirstLatch(stripes + 1) != 0) ++stripes;
    *count = stripes;
    return 0;
}

// Returns null when the stored mode is outside the sensor's list. The pointer refers into the
// sensor's own description, which keeps ownership.
const sBrXMode* CbrXKit::ActiveMode() const
{
    const auto& modes = m_pSensor->Description().modes;
    const int32_t mode = m_pSensor->Setting("ActiveMode");
    return mode >= 0 && mode < static_cast<int32_t>(modes.size()) ? &modes[mode] : nullptr;
}

uint32_t CbrXKit::PointsPerLine() const
{
    const sBrXMode* mode = ActiveMode();
    return mode != nullptr ? static_cast<uint32_t>(mode->dParameters[2]) : 0;
}

// The latch matrix as the pose it stands for: rotation row by row, then translation.
static void LatchMatrixToPose(const double* latch, double* pose)
{
    // The latch matrix holds its rotation column by column, so this transposes it: latch[1], the
    // second row of the first column, becomes pose[3].
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) pose[row * 3 + column] = latch[column * 3 + row];
    std::memcpy(pose + 9, latch + 9, 3 * sizeof(double));
}

// Availability is tested before the buffer, so an incomplete stripe gives kCodeNotAvailable even
// with a null buffer. The active mode sets how many points are written.
int32_t CbrXKit::GetStripeData(int32_t stripe, BRXSCANPT* points, uint32_t capacity, BRXSCANITEM* item)
{
    if (const int32_t code = Enter("GetStripeData"); code != 0) return code;
    const int32_t first = StripeFirstLatch(stripe);
    if (first == 0) return kCodeNotAvailable;
    if (points == nullptr || capacity < PointsPerLine()) return kCodeBadArgument;
    double pose[12];
    LatchMatrixToPose(m_LatchMatrices[first - 1].data(), pose);
    // The sensor is given the number of the first latch, not the stripe number; the optional item
    // reports both.
    m_pSensor->MeasureStripe(first, pose, points, PointsPerLine());
    if (item != nullptr) {
        std::memset(item, 0, sizeof(*item));
        item->iValue = stripe;
        item->dValue0 = first;
    }
    return 0;
}

int32_t CbrXKit::DeleteStripeData()
{
    if (const int32_t code = Enter("DeleteStripeData"); code != 0) return code;
    // Ignored during acquisition, though the call still returns 0. AddLatchPoint derives the next
    // latch number from the size of this list, so emptying it midway would make it expect latch 1
    // again.
    if (!m_bAcquiring) m_LatchMatrices.clear();
    return 0;
}

// Works only on the caller's arrays, so the sensor must exist but need not be connected.
int32_t CbrXKit::CalculatedStripeData(int32_t, const BRXSCANPT* points, uint32_t pointCount,
                                      int32_t latchCount, const double* matrices, int32_t* count, double* out)
{
    if (const int32_t code = Enter("CalculatedStripeData", false); code != 0) return code;
    if (points == nullptr || matrices == nullptr || count == nullptr || out == nullptr || latchCount < 1)
        return kCodeBadArgument;
    double pose[12];
    LatchMatrixToPose(matrices, pose);
    int32_t valid = 0;
    for (uint32_t i = 0; i < pointCount; ++i) {
        if (points[i].valid == 0) continue;
        const double p[3] = {points[i].x, points[i].y, points[i].z};
        // Rotates the point and adds the translation. Results are packed without gaps: if points 0
        // and 2 of three are valid, `out` receives six values and the count is 2, so the position
        // in `out` does not give the original point index.
        for (int row = 0; row < 3; ++row)
            out[valid * 3 + row] =
                pose[row * 3] * p[0] + pose[row * 3 + 1] * p[1] + pose[row * 3 + 2] * p[2] + pose[9 + row];
        ++valid;
    }
    *count = valid;
    return 0;
}

// Writes the full kLocalDataSize bytes; the caller's buffer must be at least that large.
int32_t CbrXKit::GetLocalData(uint8_t* buffer)
{
    if (const int32_t code = Enter("GetLocalData"); code != 0) return code;
    m_pSensor->ReadLocalData(buffer, kLocalDataSize);
    return 0;
}

int32_t CbrXKit::SetLocalData(const uint8_t* buffer, int32_t size)
{
    if (const int32_t code = Enter("SetLocalData"); code != 0) return code;
    // Sizes from 0 to kLocalDataSize inclusive are accepted, so a partial block may be written.
    if (size < 0 || static_cast<std::size_t>(size) > kLocalDataSize) return kCodeBadArgument;
    m_pSensor->WriteLocalData(buffer, static_cast<std::size_t>(size));
    return 0;
}
