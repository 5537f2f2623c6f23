/*
 * Lists what the BRX kit offers, reads the current choices back and applies new ones. List queries
 * go through RunListOperation, which demands a running driver thread and a kit; changes go through
 * RunSetOperation, which refuses during capture, stops a started camera and marks the scanner as
 * busy while the change runs. The profile mirrors what the kit accepted and is what the simple
 * getters read. A mode change has the longest path: latch, quality filter, active mode, keystones
 * and definition are set in turn, then OnModeChanged rebuilds the figures and the point buffer
 * that depend on the mode.
 */
#include <cstring>

#include "foundation/text/text_format.h"
#include "foundation/translation/trans_engine.h"
#include "platform/text.h"
#include "scanners/brx/brx.h"
#include "scanners/settings/profile_brx.h"

namespace {

constexpr int32_t kFreeLatchType = 9;
constexpr int32_t kFallbackLatchType = 3;
constexpr int32_t kMaxFreeLatchFrequency = 250;
constexpr int32_t kMinFreeLatchFrequencyParameter = 5;
constexpr std::size_t kEntryNameUnits = 46;
constexpr std::size_t kEntryNameChars = 31;

// A list entry: the value, then the name in UTF-16 (at most 31 characters).
sScannerValueEntryBytes ValueEntry(int32_t value, const std::string& name)
{
    // Zero-filled, so the name is followed by zero units: 31 characters at most go into a field of
    // 46.
    sScannerValueEntryBytes entry{};
    std::memcpy(entry.data(), &value, sizeof(value));
    std::u16string wide = platform::Utf8ToUtf16(name);
    if (wide.size() > kEntryNameChars) wide.resize(kEntryNameChars);
    static_assert(sizeof(int32_t) + kEntryNameUnits * sizeof(char16_t) == kScannerValueEntrySize);
    std::memcpy(entry.data() + sizeof(value), wide.data(), wide.size() * sizeof(char16_t));
    return entry;
}

}  // namespace

// Common frame of the list queries. The body gets the kit and a reference to the result code, so
// its checks can report a code of their own. The caller's list is emptied before the checks, so a
// refused call leaves it empty, while a failure halfway leaves the entries added so far.
template <class Body>
ResultCode CBRX::RunListOperation(const char* method, std::vector<sScannerValueEntryBytes>& entries,
                                  bool lock, Body&& body)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    // Built unlocked, so that a query that reads nothing from the kit can skip the mutex; when
    // locked, it is held until the whole query returns.
    std::unique_lock guard(m_csSettings, std::defer_lock);
    if (lock) guard.lock();
    entries.clear();
    return KELT_GUARDED(method, result, [&]() -> ResultCode {
        if (GetStatus() != 1 && GetStatus() != SCS_WORKING)
            RaiseErrorCode(result, ORX_ERROR_NOT_CONNECTED, "%s can't be called if thread is not running",
                           method);
        KELT_RAISE_UNLESS(m_pBRXKit != nullptr);
        body(*m_pBRXKit, result);
        return 0;
    });
}

ResultCode CBRX::GetAvailableModes(std::vector<sScannerValueEntryBytes>& entries)
{
    return RunListOperation("CBRX::GetAvailableModes", entries, true, [&](CbrXKit& kit, ResultCode& result) {
        int32_t modes = 0, sensitivities = 0;
        CheckKit(result, ORX_ERROR_UNKNOWN, kit.GetMaxCalibratedMode(&modes, &sensitivities),
                 "GetMaxCalibratedMode");
        RaiseIfFailed(!(modes > 0), "nMode > 0");
        // The value is the kit's index from 0 and the name counts from 1, so mode 0 reads "Mode
        // 1". Uncalibrated modes are left out; callers must use the entry's value, not its
        // position in the list.
        for (int32_t mode = 0; mode < modes; ++mode) {
            int32_t available = 0;
            CheckKit(result, ORX_ERROR_UNKNOWN, kit.GetCalibratedModeState(mode, &available),
                     "GetCalibratedModeState");
            if (available != 0) entries.push_back(ValueEntry(mode, platform::Format("Mode %ld", mode + 1)));
        }
    });
}

ResultCode CBRX::GetAvailableModeParameters(std::vector<sScannerValueEntryBytes>& entries)
{
    static constexpr uint32_t kNames[] = {10116, 10174, 10175, 10176, 10177};
    return RunListOperation(
        "CBRX::GetAvailableModeParameters", entries, true, [&](CbrXKit& kit, ResultCode& result) {
            int32_t count = 0;
            CheckKit(result, ORX_ERROR_UNKNOWN, kit.GetMaxParameters(&count), "GetMaxParameters");
            RaiseIfFailed(!(count > 0), "nParam > 0");
            // All parameters are listed, but only the first five have a translated name; from
            // index 5 on the name is empty and kNames is not read past its end.
            for (int32_t i = 0; i < count; ++i)
                entries.push_back(
                    ValueEntry(i, i < 5 ? GlobalTransEngine().GetString(kNames[i]) : std::string()));
        });
}

ResultCode CBRX::GetAvailableSensitivities(std::vector<sScannerValueEntryBytes>& entries)
{
    static constexpr uint32_t kNames[] = {10169, 10170, 10222};
    return RunListOperation(
        "CBRX::GetAvailableSensitivities", entries, true, [&](CbrXKit& kit, ResultCode& result) {
            int32_t modes = 0, sensitivities = 0;
            CheckKit(result, ORX_ERROR_UNKNOWN, kit.GetMaxCalibratedMode(&modes, &sensitivities),
                     "GetMaxCalibratedMode");
            RaiseIfFailed(!(sensitivities > 0), "nSens > 0");
            // As with the modes, unavailable sensitivities leave gaps in the values. An index of 3
            // or more is still listed if available, with an empty name.
            for (int32_t i = 0; i < sensitivities; ++i) {
                int32_t available = 0;
                CheckKit(result, ORX_ERROR_UNKNOWN, kit.GetCalibratedSensState(i, &available),
                         "GetCalibratedSensState");
                if (available != 0)
                    entries.push_back(
                        ValueEntry(i, i < 3 ? GlobalTransEngine().GetString(kNames[i]) : std::string()));
            }
        });
}

ResultCode CBRX::GetAvailableFilterTypes(std::vector<sScannerValueEntryBytes>& entries)
{
    return RunListOperation(
        "CBRX::GetAvailableFilterTypes", entries, true, [&](CbrXKit& kit, ResultCode& result) {
            uint32_t count = 0;
            CheckKit(result, ORX_ERROR_UNKNOWN, kit.GetAvailableFilterTypes(&count),
                     "GetAvailableFilterTypes");
            RaiseIfFailed(!(count > 0), "nTypes > 0");
            // The values are the filter numbers that GetCurrentFilterValue and
            // SetCurrentFilterValue take; types from 2 on get an empty name.
            for (uint32_t i = 0; i < count; ++i)
                entries.push_back(
                    ValueEntry(static_cast<int32_t>(i), i == 0   ? GlobalTransEngine().GetString(10015)
                                                        : i == 1 ? GlobalTransEngine().GetString(10178)
                                                                 : std::string()));
        });
}

ResultCode CBRX::GetAvailableKeyStoneModes(std::vector<sScannerValueEntryBytes>& entries)
{
    // Runs without the mutex because the two entries are fixed and the body does not touch the
    // kit. The values 0 and 1 are the keystone modes that FillKeyStones tells apart.
    return RunListOperation("CBRX::GetAvailableKeyStoneModes", entries, false, [&](CbrXKit&, ResultCode&) {
        entries.push_back(ValueEntry(0, GlobalTransEngine().GetString(10179)));
        entries.push_back(ValueEntry(1, GlobalTransEngine().GetString(10180)));
    });
}

// Answers from the profile without asking the kit, so it works with no kit present; SetCurrentMode
// stores the value there once the kit has taken the mode.
ResultCode CBRX::GetCurrentMode(int32_t& mode)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("CBRX::GetCurrentMode", result, [&]() -> ResultCode {
        mode = Profile().iScanMode;
        return 0;
    });
}

ResultCode CBRX::GetCurrentSensitivity(int32_t& sensitivity)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("CBRX::GetCurrentSensitivity", result, [&]() -> ResultCode {
        sensitivity = Profile().iScanSensitivity;
        return 0;
    });
}

// For a filter other than 0 or 1 it raises and leaves the value as the caller passed it.
ResultCode CBRX::GetCurrentFilterValue(int32_t filter, int32_t& value)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("CBRX::GetCurrentFilterValue", result, [&]() -> ResultCode {
        const cScannerBrx& profile = Profile();
        if (filter == 0)
            value = profile.iPointFiltering;
        else if (filter == 1)
            value = profile.iLineFiltering;
        else
            RaiseError("Invalid filter type %ld", filter);
        return 0;
    });
}

// Hands out the double as its eight raw bytes. On failure these are the bytes of 0.0, so the
// return code has to be checked to tell that from a real zero.
ResultCode CBRX::GetModeParameter(int32_t mode, int32_t parameter, std::array<std::byte, 8>& value)
{
    double real = 0;
    const ResultCode code = GetModeParameter(mode, parameter, &real);
    std::memcpy(value.data(), &real, sizeof(real));
    return code;
}

ResultCode CBRX::GetModeParameter(int32_t mode, int32_t parameter, double* value)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    std::lock_guard lock(m_csSettings);
    return KELT_GUARDED("CBRX::GetModeParameter", result, [&]() -> ResultCode {
        if (value == nullptr) RaiseErrorCode(result, ORX_ERROR_BAD_ARGUMENT, "Invalid parameter");
        KELT_RAISE_UNLESS(m_pBRXKit != nullptr);
        // A factor of 1 leaves the kit's figures unchanged when the sensor has no high definition
        // function.
        int32_t factor = 1;
        if ((m_lCapabilities & brxkit::kSysFunctionHighDefinition) != 0)
            CheckKit(result, ORX_ERROR_UNKNOWN, m_pBRXKit->GetHighDefinition(mode, &factor),
                     "GetHighDefinition");
        double v = 0;
        CheckKit(result, ORX_ERROR_UNKNOWN, m_pBRXKit->GetModeParameter(mode, parameter, &v),
                 "GetModeParameter");
        // High definition changes the figures in opposite directions: 1 (pitch) and 4 (angle) grow
        // with the factor while 2 (points per line) shrinks. With a factor of 2, a pitch of 0.05
        // is reported as 0.1 and 1000 points as 500. A factor of 0 skips the division.
        if (parameter == 1 || parameter == 4)
            *value = factor * v;
        else if (parameter == 2 && factor != 0)
            *value = v / factor;
        else
            *value = v;
        return 0;
    });
}

// Common frame of the setters. The mutex is held from the capture check to the final mode reset,
// so two changes cannot interleave. A camera stopped here is not started again; that is left to
// the caller.
template <class Body>
ResultCode CBRX::RunSetOperation(const char* method, Body&& body)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    std::lock_guard lock(m_csSettings);
    // Tells whether this call set the scanner mode, so that a refusal during capture does not
    // reset the capture mode below.
    bool applying = false;
    const ResultCode code = KELT_GUARDED(method, result, [&]() -> ResultCode {
        if (GetScannerMode() == SCANNER_MODE_CAPTURE)
            RaiseErrorCode(result, ORX_ERROR_DEVICE_NOT_AVAILABLE,
                           "Mode can't be set if scanner is capturing");
        SetScannerMode(SCANNER_MODE_APPLYING_SETTINGS);
        applying = true;
        result = ORX_ERROR_UNKNOWN;
        if (m_bCameraStarted) {
            // The code from StopMode is passed on as the reason, and nothing is sent to the kit
            // while the camera could not be stopped.
            if (const ResultCode stopped = StopMode(); stopped != 0)
                RaiseErrorCode(result, stopped, "Scanner capture can't be stopped");
        }
        KELT_RAISE_UNLESS(m_pBRXKit != nullptr);
        body(*m_pBRXKit, Profile(), result);
        return 0;
    });
    // Runs after success and after a reported failure alike, so a failed change does not leave the
    // scanner marked as busy. A mode set by something else in the meantime is kept.
    if (applying && GetScannerMode() == SCANNER_MODE_APPLYING_SETTINGS) SetScannerMode(SCANNER_MODE_NONE);
    return code;
}

// Sends the profile's latch settings for one mode to the kit, replacing a free latch the sensor
// cannot run. The mode indexes LatchParameters directly and the kit is used unchecked, so the
// caller must have verified both. The replacement affects only the local values; the profile keeps
// what was configured.
void CBRX::SetLatchParameter(int32_t mode)
{
    // Takes the codes of the kit checks in place of the caller's result, which this function has
    // no access to.
    ResultCode ignored = 0;
    const sBRXLatchParameters& latch = Profile().LatchParameters[mode];
    int32_t type = latch.iType;
    int32_t frequency = latch.iFrequency;
    if (type == kFreeLatchType) {
        double minimum = 0;
        CheckKit(ignored, ORX_ERROR_UNKNOWN,
                 m_pBRXKit->GetModeParameter(mode, kMinFreeLatchFrequencyParameter, &minimum),
                 "GetModeParameter");
        LogTrace("BRXK_SCAN_MINFREQ=%lf", minimum);
        if ((m_lCapabilities & brxkit::kSysFunctionFreeLatch) == 0) {
            LogWarn("Free latch type is not available -> Switching to BRXK_LATCHTYPE_3");
            // The free latch needs a frequency from the mode's minimum up to 250, both ends
            // included. With a minimum of 100, 100 and 250 are kept, while 80 or 251 gives type 3
            // with frequency 0.
            type = kFallbackLatchType, frequency = 0;
        } else if (minimum > frequency || frequency > kMaxFreeLatchFrequency) {
            LogWarn("The given free latch frequency is not supported -> Switching to BRXK_LATCHTYPE_3");
            type = kFallbackLatchType, frequency = 0;
        }
    }
    CheckKit(ignored, ORX_ERROR_UNKNOWN, m_pBRXKit->SetLatchParameter(mode, type, frequency, nullptr),
             "SetLatchParameter");
}

// Reads the largest and the current field of view from the kit and stores each as four corners.
// The array k serves both, so the maximum must be used up before GetKeyStone overwrites it. Needs
// an existing kit, which RunSetOperation checks.
void CBRX::FillKeyStones()
{
    ResultCode ignored = 0;
    CbrXKit& kit = *m_pBRXKit;
    double k[4] = {};
    int32_t keyStoneMode = 0;
    CheckKit(ignored, ORX_ERROR_UNKNOWN, kit.GetMaxKeyStone(&k[0], &k[1], &k[2], &k[3]), "GetMaxKeyStone");
    CheckKit(ignored, ORX_ERROR_UNKNOWN, kit.GetKeyStoneMode(&keyStoneMode), "GetKeyStoneMode");
    // The field of view as (X, Z) corners: near side first, then the far side.
    const auto corners = [](sKeyStoneBlock& block, const double(&c)[8]) {
        std::memcpy(block.Corners, c, sizeof(block.Corners));
        const int32_t indices[4] = {0, 1, 4, 5};
        std::memcpy(block.CornerIndices, indices, sizeof(indices));
        block.Valid = true;
    };
    m_MaxKeyStone = sKeyStoneBlock{};
    m_MaxKeyStone.KeyStoneMode = keyStoneMode;
    // k[0] and k[1] bound X, k[2] and k[3] bound Z. Z sits at the odd places, so Corners[1] is the
    // near depth k[3] and Corners[5] the far depth k[2].
    corners(m_MaxKeyStone, {k[1], k[3], k[0], k[3], k[1], k[2], k[0], k[2]});
    m_dZDepthMin = m_MaxKeyStone.Corners[1];
    m_dZDepthMax = m_MaxKeyStone.Corners[5];
    KeepStripeImageBounds();
    LogDebug("m_dZDepthMin=%.1lf ; m_dZDepthMax=%.1lf", m_dZDepthMin.load(), m_dZDepthMax.load());

    m_CurrentKeyStone = sKeyStoneBlock{};
    m_CurrentKeyStone.KeyStoneMode = keyStoneMode;
    int32_t use = 0;
    CheckKit(ignored, ORX_ERROR_UNKNOWN, kit.GetUseKeyStone(&use), "GetUseKeyStone");
    m_CurrentKeyStone.UseKeyStone = use != 0;
    CheckKit(ignored, ORX_ERROR_UNKNOWN, kit.GetKeyStone(&k[0], &k[1], &k[2], &k[3]), "GetKeyStone");
    // Four zeros mean that no keystone is set: the block keeps its mode and use flag, but gets no
    // corners.
    if (k[0] == 0 && k[1] == 0 && k[2] == 0 && k[3] == 0) return;
    if (keyStoneMode == 0) {
        // A keystone of slopes: a slope of 0 has no corner.
        if (k[0] == 0 || k[1] == 0) RaiseError("Invalid keystone (k1=%lf, k2=%lf)", k[0], k[1]);
        double b = 0, o = 0, n = 0, f = 0;
        CheckKit(ignored, ORX_ERROR_UNKNOWN, kit.GetSensorParameter(&b, &o, &n, &f), "GetSensorParameter");
        // The side lines meet at X = 0 in depth zc, and d is simply b + o. With b = 100, o = 50, n
        // = 200, f = 400: zm = 300, zc = 450, d = 150. Slopes k[0] = 50 and k[1] = -50 give u1 =
        // -3 and u2 = 3, so at k[3] = 150 the corners lie at X = -100 and 100.
        const double zm = (n + f) / 2, zc = b + o + zm, d = zc - zm;
        const double u1 = d / (0 - k[0]), u2 = d / (0 - k[1]);
        corners(m_CurrentKeyStone, {(k[3] - zc) / u2, k[3], (k[3] - zc) / u1, k[3], (k[2] - zc) / u2, k[2],
                                    (k[2] - zc) / u1, k[2]});
    } else if (keyStoneMode == 1) {
        // In this mode the kit gives the limits themselves, in the same order as the maximum, so
        // no slopes are converted.
        corners(m_CurrentKeyStone, {k[1], k[3], k[0], k[3], k[1], k[2], k[0], k[2]});
    } else {
        corners(m_CurrentKeyStone, {});
    }
}

ResultCode CBRX::SetCurrentMode(int32_t mode)
{
    return RunSetOperation("CBRX::SetCurrentMode", [&](CbrXKit& kit, cScannerBrx& profile,
                                                       ResultCode& result) {
        // The profile has latch parameters for six modes only.
        if (mode < 0 || mode >= static_cast<int32_t>(kBRXScanModeCount))
            RaiseErrorCode(result, ORX_ERROR_BAD_ARGUMENT, "Invalid mode %ld", mode);
        const int32_t sensitivity = profile.iScanSensitivity;
        std::string name;
        // The names serve the trace only, but a failure to read them still ends the change before
        // any setting has been sent.
        CheckKit(result, ORX_ERROR_UNKNOWN, kit.GetCalibratedModeName(mode, name), "GetCalibratedModeName");
        LogTrace("ModeName:%ld=%s", mode, name);
        CheckKit(result, ORX_ERROR_UNKNOWN, kit.GetCalibratedSensName(sensitivity, name),
                 "GetCalibratedSensName");
        LogTrace("SensName:%ld=%s", sensitivity, name);
        SetLatchParameter(mode);
        CheckKit(result, ORX_ERROR_UNKNOWN,
                 kit.SetQualityFilter(sensitivity != 0 ? profile.iQualityFilterIfHighGain
                                                       : profile.iQualityFilterIfNormalGain),
                 "SetQualityFilter");
        CheckKit(result, ORX_ERROR_UNKNOWN, kit.SetActiveMode(mode, sensitivity), "SetActiveMode");
        FillKeyStones();
        if ((m_lCapabilities & brxkit::kSysFunctionHighDefinition) != 0) {
            CheckKit(result, ORX_ERROR_UNKNOWN, kit.SetHighDefinition(mode, profile.iHDScale),
                     "SetHighDefinition");
        } else {
            LogWarn("SetHighDefinition function is not available");
            // Keeps the profile in line with a sensor that can only work unscaled.
            profile.iHDScale = 1;
        }
        // Has to precede OnModeChanged, which takes the mode from the profile and would otherwise
        // load the figures of the previous one.
        profile.iScanMode = mode;
        if (const ResultCode changed = OnModeChanged(); changed != 0)
            RaiseErrorCode(result, changed, "OnModeChanged -> 0x%lx (%s)", changed, GetErrorText(changed));
    });
}

// The kit takes mode and sensitivity as a pair, so the current mode is sent again. The profile
// changes only once the kit has accepted.
ResultCode CBRX::SetCurrentSensitivity(int32_t sensitivity)
{
    return RunSetOperation("CBRX::SetCurrentSensitivity",
                           [&](CbrXKit& kit, cScannerBrx& profile, ResultCode& result) {
                               CheckKit(result, ORX_ERROR_UNKNOWN,
                                        kit.SetActiveMode(profile.iScanMode, sensitivity), "SetActiveMode");
                               profile.iScanSensitivity = sensitivity;
                           });
}

ResultCode CBRX::SetCurrentFilterValue(int32_t filter, int32_t value)
{
    return RunSetOperation("CBRX::SetCurrentFilterValue",
                           [&](CbrXKit& kit, cScannerBrx& profile, ResultCode& result) {
                               // The kit decides whether the filter number is acceptable; a number
                               // above 1 that it accepts is applied but not kept in the profile.
                               CheckKit(result, ORX_ERROR_UNKNOWN, kit.SetFilter(filter, value), "SetFilter");
                               if (filter == 0) profile.iPointFiltering = value;
                               if (filter == 1) profile.iLineFiltering = value;
                           });
}

// Reloads what depends on the active mode. SetCurrentMode calls it with m_csSettings already held
// by the same thread, so the mutex has to allow locking again.
ResultCode CBRX::OnModeChanged()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    std::lock_guard lock(m_csSettings);
    return KELT_GUARDED("CBRX::OnModeChanged", result, [&]() -> ResultCode {
        // Old figures and points are dropped first, so a failure further down leaves zeros and not
        // the values of the previous mode.
        FreePointBuffer();
        iScanPointsPerLine = 0;
        dScanWidth = dScanPitch = dScanLinesPerSec = dScanAngle = dTriggerFrequency = 0;
        KELT_RAISE_UNLESS(m_pBRXKit != nullptr);
        CbrXKit& kit = *m_pBRXKit;
        CheckKit(result, ORX_ERROR_UNKNOWN, kit.GetCalculatedPara(&m_CalculatedParameters),
                 "GetCalculatedPara");
        std::string joined;
        JoinIntegers(joined, m_CalculatedParameters.values, ", ");
        LogTrace("GetCalculatedPara: %s", joined);
        // A stripe is made of 1 to 10 latches, as many as a scanner frame holds triggers.
        const int32_t latches = m_CalculatedParameters.values[8];
        if (latches < 1 || latches > kMaxLatchesPerStripe)
            RaiseError("Unsupported number of latches per stripe (%ld)", latches);
        const cScannerBrx& profile = Profile();
        const int32_t mode = profile.iScanMode;
        // Indexed by the kit's parameter number. The null entry stands for parameter 2, the points
        // per line, which is an integer and is therefore converted in the loop, dropping any
        // fraction.
        double* targets[] = {&dScanWidth, &dScanPitch, nullptr, &dScanLinesPerSec, &dScanAngle};
        for (int32_t parameter = 0; parameter < 5; ++parameter) {
            double v = 0;
            CheckKit(result, ORX_ERROR_UNKNOWN, kit.GetModeParameter(mode, parameter, &v),
                     "GetModeParameter");
            if (targets[parameter] != nullptr)
                *targets[parameter] = v;
            else
                iScanPointsPerLine = static_cast<int32_t>(v);
        }
        // Both step modes get no trigger frequency. Otherwise it equals the line rate, or half of
        // it in modes 3 and 4: 100 lines per second give 50 there.
        if (profile.iAcquisitionMode == BRX_ACQUISITION_SINGLE_STEP ||
            profile.iAcquisitionMode == BRX_ACQUISITION_DOUBLE_STEP)
            dTriggerFrequency = 0;
        else
            dTriggerFrequency = (mode == 3 || mode == 4) ? dScanLinesPerSec / 2 : dScanLinesPerSec;
        LogTrace(
            "Mode parameters: dScanWidth=%lf, dScanPitch=%lf, iScanPointsPerLine=%ld, dScanLinesPerSec=%lf, "
            "dScanAngle=%lf, dTriggerFrequency=%lf",
            dScanWidth, dScanPitch, iScanPointsPerLine, dScanLinesPerSec, dScanAngle, dTriggerFrequency);
        // Must precede the cast to unsigned, where a negative count would turn into a huge buffer
        // size.
        RaiseIfFailed(!(iScanPointsPerLine > 0), "ModeParameters.m_iScanPointsPerLine > 0");
        m_dwPointsPerLine = static_cast<uint32_t>(iScanPointsPerLine);
        m_PointBuffer.assign(m_dwPointsPerLine, BRXSCANPT{});
        return 0;
    });
}
