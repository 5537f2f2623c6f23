/*
 * Drives a BRX scanning sensor through the CbrXKit library. Init takes the shared kit, connects to
 * the sensor, fills the description block and applies the settings; StartMode and StopMode then
 * switch acquisition on and off, and Close stops it and frees the buffers. The operations that
 * call the kit hold the recursive m_csSettings, which lets them call one another. Kit codes pass
 * through CheckKit, which raises on failure, and the guard around each operation's body turns that
 * into a result code. m_bCameraStarted tells the operations whether an acquisition has to be
 * stopped first.
 */
#include "scanners/brx/brx.h"

#include <cstring>

#include "foundation/operator/ui_services.h"
#include "foundation/translation/trans_engine.h"
#include "scanners/settings/profile_brx.h"
#include "scanners/settings/scanning_settings.h"

namespace {

// Reported when the kit answers not ready, communication or sensor error on stopping or deleting
// stripes, and when the sensor's memory is unsupported or can't be read or written.
constexpr ResultCode kResultHardware = 0x25145E49;
constexpr uint32_t kBoxOk = 0x10030;     // OK, exclamation icon, in front
constexpr uint32_t kBoxYesNo = 0x10034;  // Yes and No, exclamation icon, in front
// Any other answer of the box counts as No.
constexpr int kAnswerYes = 6;
constexpr const char* kCaption = "KeltService";
constexpr uint32_t kTextUnknownFailure = 10003;
constexpr uint32_t kTextInitialisationQuestion = 10135;
// Logged and copied into the description block; nothing here compares it with the library's own
// version.
constexpr uint32_t kKitHeadersVersion = 63;

// The description block: valid byte, the kit's headers and library versions and
// the sensor system version as narrow texts, the sensor type at 300.
constexpr std::size_t kDescriptionHeadersVersion = 4;
// Each text needs its maximum length plus a closing zero before the next field: 4 + 40 + 1 = 45
// stays below 48, 48 + 40 + 1 = 89 below 92, and 92 + 80 + 1 = 173 below 300. Check these sums
// when an offset or a length changes.
constexpr std::size_t kDescriptionLibraryVersion = 48;
constexpr std::size_t kDescriptionSysVersion = 92;
constexpr std::size_t kDescriptionSensorType = 300;
constexpr std::size_t kShortVersionChars = 40;
constexpr std::size_t kSysVersionChars = 80;

struct sSensorModel {
    int32_t type;
    const char* name;
};
// GetSensorType searches this table, and Init refuses a type that is not in it. A new model needs
// a row here, and also a place in the indicator test of ApplySettings if it has an indicator type
// to set.
constexpr sSensorModel kSensorModels[] = {
    {BRX_SENSOR_31, "BRX 31 portable"},
    {BRX_SENSOR_33, "BRX 33 portable"},
    {BRX_SENSOR_CORVANE_ARM, "Corvane-12.4 portable"},
    {BRX_SENSOR_CORVANE_TRACKER, "Corvane-12.4 Ventrel"},
    {BRX_SENSOR_CORVANE_27_TRACKER, "Corvane-27.90 Ventrel"},
};

// The sensor memory record: a header of four 16-bit words, then the data.
constexpr std::size_t kMemoryHeaderSize = 8;
// SetSensorMemoryContent writes this type and GetSensorMemoryContent demands it, so a changed
// value makes the records already stored in sensors unreadable.
constexpr uint16_t kMemoryType = 1;

// Cuts the text to maxChars and closes it with a zero, so it writes up to maxChars + 1 bytes from
// offset. The block's size is not checked here; the caller's offset and limit must fit.
void PutText(std::array<std::byte, scanners::kScannerDescriptionSize>& block, std::size_t offset,
             const std::string& text, std::size_t maxChars)
{
    const std::size_t length = std::min(text.size(), maxChars);
    std::memcpy(block.data() + offset, text.data(), length);
    block[offset + length] = std::byte{0};
}

std::string Translation(uint32_t id)
{
    return GlobalTransEngine().GetString(id);
}

}  // namespace

// Shows the failures of the operations that report to the operator in an OK box;
// the box is a notice, so a caller holding a lock never waits on it.
class CBRX::cFailureBox : public IGuardShow {
public:
    explicit cFailureBox(ui::IMessageBox* box) : m_pBox(box) {}
    void ShowRaised(const std::string& text) override { Show(text); }
    void ShowUnknown() override { Show(Translation(kTextUnknownFailure)); }

private:
    void Show(const std::string& text)
    {
        // Without an operator interface the text goes to the log, so a failure still leaves a
        // trace.
        if (m_pBox != nullptr)
            m_pBox->Notify(text, kCaption, kBoxOk);
        else
            LogWarn("%s - no operator to show: %s", kCaption, text.c_str());
    }
    // Not owned and may be null; when set, it must outlive the driver.
    ui::IMessageBox* m_pBox;
};

CBRX::CBRX(const sScannerServices& services, const sBRXServices& brx)
    : CScanner(services),
      m_pSensor(brx.pSensor),
      m_pMessageBox(brx.pMessageBox),
      m_pFailureBox(std::make_unique<cFailureBox>(brx.pMessageBox))
{
    // The image starts at 512 x 360, the size that GetSensorWidth and GetSensorHeight report; keep
    // the three in step.
    std::lock_guard imageLock(m_csStripeImage);
    m_StripeImage.Create(512, 360, 1);
    m_bStripeImageFresh = true;
}

CBRX::~CBRX()
{
    // Close still calls the kit to delete its stripe data, so the kit is let go afterwards.
    Close();
    m_pBRXKit.reset();
}

// Passed to the guards of ApplySettings and ReleaseStripeData, whose failures are shown to the
// operator. The other operations here use a guard without it.
sGuardPolicy CBRX::ShowingPolicy()
{
    return sGuardPolicy{.show = m_pFailureBox.get()};
}

// Does nothing for kit code 0. Otherwise it raises with `code` as the result and puts the call's
// name, the kit's number and its text in the message, so the statements after a failed call are
// skipped.
void CBRX::CheckKit(ResultCode& result, ResultCode code, int32_t kitCode, const char* call)
{
    if (kitCode != 0)
        RaiseErrorCode(result, code, "m_pBRXKit->%s -> %lu (%s)", call, static_cast<uint32_t>(kitCode),
                       GetKitErrorText(kitCode));
}

// Can be called without a kit and when the kit has no text for the code; both give "Unknown
// error", so building an error message doesn't fail for want of a text.
std::string CBRX::GetKitErrorText(int32_t code)
{
    int32_t sensorCode = 0;
    std::string text1, text2;
    if (m_pBRXKit == nullptr || m_pBRXKit->GetErrorString(code, &sensorCode, text1, text2) != 0)
        return "Unknown error";
    return platform::Format("%s. %s. SensorErrorCode=0x%lx", text1, text2, static_cast<uint32_t>(sensorCode));
}

// Separates trouble with the sensor or its connection from the remaining kit failures, which count
// as internal errors. StopMode and ReleaseStripeData use it to choose the result they raise.
ResultCode CBRX::KitCodeToResult(int32_t code)
{
    switch (code) {
        case 0:
            return 0;
        case brxkit::kCodeNotReady:
        case brxkit::kCodeCommunication:
        case brxkit::kCodeSensor:
            return kResultHardware;
        default:
            return ORX_ERROR_INTERNAL;
    }
}

// Looks up the type that Init read from the kit. An unknown type still fills in a name, so callers
// must go by the return code.
ResultCode CBRX::GetSensorType(std::string& name) const
{
    for (const sSensorModel& model : kSensorModels) {
        if (model.type == m_lSensorType) {
            name = model.name;
            return 0;
        }
    }
    name = "Unsupported sensor";
    return ORX_ERROR_UNSUPPORTED_VALUE;
}

ResultCode CBRX::FreePointBuffer()
{
    std::lock_guard lock(m_csSettings);
    m_PointBuffer.clear();
    // clear() alone keeps the capacity; this asks for the memory to be given back as well. The
    // points per line are zeroed with it, since they describe the buffer just emptied.
    m_PointBuffer.shrink_to_fit();
    m_dwPointsPerLine = 0;
    return 0;
}

// The cast gives null both when no scanner settings are loaded and when they belong to another
// scanner kind; either raises. Call it inside a guarded body and after ReadScanner has loaded the
// settings.
cScannerBrx& CBRX::Profile() const
{
    auto* profile = dynamic_cast<cScannerBrx*>(m_Settings.GetScannerOrNull());
    RaiseIfFailed(profile == nullptr, "m_pScanner != NULL");
    return *profile;
}

// Starts from the driver's own address and port and lets the mover's settings replace each one
// separately. A mover with an empty address and port 5000, for example, gives the driver's address
// with port 5000.
void CBRX::SensorEndpoint(std::string& address, uint16_t& port) const
{
    address = m_sSensorAddress;
    port = m_wSensorPort;
    if (const cMoverScanner* moverScanner = m_Settings.GetMoverScanner(); moverScanner != nullptr) {
        if (!moverScanner->sCommunication_IPAddress.empty()) address = moverScanner->sCommunication_IPAddress;
        if (moverScanner->wCommunication_Port != 0) port = moverScanner->wCommunication_Port;
    }
}

// With nobody to ask the answer is No, so an unattended Init ends at its first failed attempt
// instead of looping.
bool CBRX::AskRetry(const std::string& text)
{
    if (m_pMessageBox == nullptr) {
        LogWarn("%s - no operator to ask, answered No: %s", kCaption, text.c_str());
        return false;
    }
    return m_pMessageBox->Show(text, kCaption, kBoxYesNo) == kAnswerYes;
}

// Runs in passes: initialise the sensor if needed, read its system version, and either accept it
// or release the sensor and start again. The caller must own `lock`, because it is given up while
// the operator is asked; it is held again on return and when an error is raised.
void CBRX::InitialiseSensor(ResultCode& result, std::unique_lock<std::recursive_mutex>& lock,
                            const std::string& address, uint16_t port)
{
    // The last accepted version is kept in this shared object, not just in the driver, so a driver
    // created later can notice that the sensor has changed.
    COrxScannerCombinaison_BRX& combination = COrxScannerCombinaison_BRX::Instance(m_pSensor);
    CbrXKit& kit = *m_pBRXKit;
    for (int resets = 0;; ++resets) {
        // The kit answers 0 when the sensor is initialised, as its other calls do for success; the
        // nonzero branch is the one that has to connect.
        if (kit.IsInitialized() == 0) {
            LogTrace("Sensor is already initialized, continue");
        } else {
            for (;;) {
                std::string failure;
                try {
                    // Taken anew after each Yes of the operator, so every retry gets the full
                    // m_dwInitialisationTimeOut.
                    const uint32_t start = m_Clock.TickCount();
                    for (long tries = 1;; ++tries) {
                        LogTrace("m_pBRXKit->Initialize (try=%ld)...", tries);
                        const int32_t code = kit.Initialize(address, port, 1, 1);
                        // Leaves the loop of tries; the break after it leaves the operator's loop.
                        // "Not ready" within the time limit pauses and tries again, while any
                        // other code, or "not ready" after the limit, raises in CheckKit and leads
                        // to the question.
                        if (code == 0) break;
                        if (code == brxkit::kCodeNotReady &&
                            m_Clock.TickCount() - start < m_dwInitialisationTimeOut) {
                            LogWarn("m_pBRXKit->Initialize -> %lu (%s)", static_cast<uint32_t>(code),
                                    GetKitErrorText(code));
                            // The sensor is starting: give it a moment.
                            m_Clock.Sleep(kNotReadyPauseMs);
                            continue;
                        }
                        CheckKit(result, ORX_ERROR_BAD_ANSWER, code, "Initialize");
                    }
                    break;
                } catch (const cRaisedError& e) {
                    failure = e.what();
                } catch (const std::exception&) {
                    failure = Translation(kTextUnknownFailure);
                }
                const std::string question = failure + "\r\n" + Translation(kTextInitialisationQuestion);
                LogError("%s", question);
                // The operator is asked without the driver's lock.
                lock.unlock();
                const bool retry = AskRetry(question);
                lock.lock();
                // Raises the failure itself, without the question that was added for the operator.
                if (!retry) RaiseError("%s", failure);
            }
        }
        std::string version;
        bool release = false;
        if (const int32_t code = kit.GetSysVersion(version, address, port); code != 0) {
            LogError("%s - m_pBRXKit->GetSysVersion -> %lu (%s)", "CBRX::Init", static_cast<uint32_t>(code),
                     GetKitErrorText(code));
            release = true;
        } else if (!combination.m_sSysVersion.empty() && combination.m_sSysVersion != version) {
            LogError("Sensor seems to have changed since last time -> ReleaseSensor");
            release = true;
        }
        if (!release) {
            m_sSensorSysVersion = version;
            combination.m_sSysVersion = version;
            LogTrace("BRX SysVersion -> %s", version);
            // The version text may have several lines; the description block gets the first.
            // Without a line break find_first_of gives npos and substr keeps the whole text.
            const std::string firstLine = version.substr(0, version.find_first_of("\r\n"));
            PutText(m_ScannerDescription, kDescriptionSysVersion, firstLine, kSysVersionChars);
            return;
        }
        // A sensor that keeps failing is not released and initialised for ever.
        if (resets >= kMaxSensorResets)
            RaiseError("Sensor version can't be read after %d initialisations", kMaxSensorResets + 1);
        // Must be forgotten before the next pass. Otherwise a replaced sensor would differ from
        // the stored version each time, until the passes run out.
        combination.m_sSysVersion.clear();
        LogTrace("%s - Releasing sensor...", "CBRX::Init");
        CheckKit(result, ORX_ERROR_BAD_ANSWER, kit.ReleaseSensor(), "ReleaseSensor");
    }
}

// Brings the driver from status 1 to SCS_WORKING, or to 0 when a step fails. The steps depend on
// their order: the sensor must be initialised before its type is read, and ApplySettings needs
// that type to choose the settings.
ResultCode CBRX::Init()
{
    // Holds the code of the stage under way and is changed as Init proceeds, for failures raised
    // without a code of their own.
    ResultCode result = ORX_ERROR_MEMORY_ALLOCATION;
    std::unique_lock lock(m_csSettings);
    SetScannerStatus(1);
    const ResultCode code = KELT_GUARDED("CBRX::Init", result, [&]() -> ResultCode {
        try {
            m_pBRXKit = COrxScannerCombinaison_BRX::Instance(m_pSensor).Kit();
            CbrXKit& kit = *m_pBRXKit;
            if (const ResultCode base = CScanner::Init(); base != 0)
                RaiseErrorCode(result, base, "CScanner::Init -> 0x%lx (%s)", base, GetErrorText(base));
            result = ORX_ERROR_UNKNOWN;
            m_ScannerDescription.fill(std::byte{0});
            // Marks the type as unknown until GetType has answered; a zero left by the fill could
            // be taken for a type.
            const int32_t unknownType = -1;
            std::memcpy(m_ScannerDescription.data() + kDescriptionSensorType, &unknownType,
                        sizeof(unknownType));
            LogTrace("Using BRX library headers version = %lu", kKitHeadersVersion);
            PutText(m_ScannerDescription, kDescriptionHeadersVersion, std::to_string(kKitHeadersVersion),
                    kShortVersionChars);
            std::string version;
            CheckKit(result, ORX_ERROR_UNKNOWN, kit.GetVersion(version), "GetVersion");
            LogTrace("BRX library version = %s", version);
            PutText(m_ScannerDescription, kDescriptionLibraryVersion, version, kShortVersionChars);

            std::string address;
            uint16_t port = 0;
            SensorEndpoint(address, port);
            result = ORX_ERROR_BAD_ANSWER;
            InitialiseSensor(result, lock, address, port);

            CheckKit(result, ORX_ERROR_BAD_ANSWER, kit.GetType(&m_lSensorType), "GetType");
            std::memcpy(m_ScannerDescription.data() + kDescriptionSensorType, &m_lSensorType,
                        sizeof(m_lSensorType));
            // The valid byte is set once the versions and the type are in place, but before the
            // type is looked up, so the description of an unsupported sensor can still be read.
            m_ScannerDescription[0] = std::byte{1};
            std::string model;
            if (const ResultCode type = GetSensorType(model); type != 0)
                RaiseErrorCode(result, ORX_ERROR_UNSUPPORTED_VALUE, "GetSensorType -> 0x%lx (%s)", type,
                               GetErrorText(type));
            LogTrace("Sensor type = %ld (%s)", m_lSensorType, model);
            CheckKit(result, ORX_ERROR_BAD_ANSWER, kit.SetBeepLevel(0), "SetBeepLevel");
            // These parameters and the keystone values below go no further than the log, yet a kit
            // that can't deliver them fails Init.
            double zBaseOffset = 0, zOffset = 0, zNear = 0, zFar = 0;
            CheckKit(result, ORX_ERROR_BAD_ANSWER,
                     kit.GetSensorParameter(&zBaseOffset, &zOffset, &zNear, &zFar), "GetSensorParameter");
            LogTrace("dZBaseOffset=%lf, dZOffset=%lf, dZNear=%lf, dZFar=%lf", zBaseOffset, zOffset, zNear,
                     zFar);
            int32_t useKeyStone = 0, keyStoneMode = 0;
            CheckKit(result, ORX_ERROR_BAD_ANSWER, kit.GetUseKeyStone(&useKeyStone), "GetUseKeyStone");
            CheckKit(result, ORX_ERROR_BAD_ANSWER, kit.GetKeyStoneMode(&keyStoneMode), "GetKeyStoneMode");
            LogTrace("nUseKeyStone=%ld, nKeyStoneMode=%ld", useKeyStone, keyStoneMode);
            // The memory operations test these bits for data storage, so they depend on Init
            // having come this far.
            CheckKit(result, ORX_ERROR_BAD_ANSWER, kit.GetSysFunction(&m_lCapabilities), "GetSysFunction");
            LogTrace("BRX SysFunction -> %ld", m_lCapabilities);
            // ApplySettings accepts status 1, which Init set at its start, and puts it back when
            // done; SCS_WORKING therefore has to be set after it.
            if (const ResultCode applied = ApplySettings(); applied != 0)
                RaiseErrorCode(result, applied, "ApplySettings -> 0x%lx (%s)", applied,
                               GetErrorText(applied));
            SetScannerStatus(SCS_WORKING);
            m_sWarningText.clear();
            return 0;
        } catch (const cRaisedError& e) {
            // Keeps the text as the driver's warning and throws on, so that the guard still makes
            // the result. A successful Init clears the warning.
            m_sWarningText = e.what();
            throw;
        } catch (const std::exception&) {
            m_sWarningText = Translation(kTextUnknownFailure);
            throw;
        }
    });
    if (code != 0) SetScannerStatus(0);
    return code;
}

// Stops a running acquisition before the point buffer is freed. The kit itself stays held, and the
// sensor is not released from it.
ResultCode CBRX::Close()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    std::lock_guard lock(m_csSettings);
    return KELT_GUARDED("CBRX::Close", result, [&]() -> ResultCode {
        SetScannerStatus(5);
        if (m_bCameraStarted) {
            LogTrace("StopCamera...");
            if (const ResultCode code = StopMode(); code != 0)
                RaiseErrorCode(result, code, "StopMode -> 0x%lx (%s)", code, GetErrorText(code));
        }
        SetScannerStatus(0);
        FreePointBuffer();
        if (m_pBRXKit != nullptr) {
            // A failure here is logged and not raised, so that the base class is still closed.
            if (const int32_t code = m_pBRXKit->DeleteStripeData(); code != 0)
                LogError("m_pBRXKit->DeleteStripeData -> %lu (%s)", static_cast<uint32_t>(code),
                         GetKitErrorText(code));
        }
        CScanner::Close();
        return 0;
    });
}

ResultCode CBRX::ApplySettings()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    std::lock_guard lock(m_csSettings);
    // Remembered because the status changes to SCS_SETTING_CAMERA below; it is put back at the end
    // on success and on failure alike.
    const uint32_t status = GetStatus();
    const ResultCode code = KELT_GUARDED("CBRX::ApplySettings", result, ShowingPolicy(), [&]() -> ResultCode {
        // Checked first, so that a driver that does not run changes nothing.
        if (status != SCS_WORKING && status != 1)
            RaiseError("Settings can't be applied if thread is not running, m_ScannerStatus = %lu", status);
        // The sensor type selects which scanner settings are read, so it must be known by now.
        m_iScannerSubType = m_lSensorType;
        if (const ResultCode read = m_Settings.ReadScanner(m_iScannerSubType, true); read != 0)
            RaiseErrorCode(result, read, "ScanningSettings.ReadScanner -> 0x%lx (%s)", read,
                           GetErrorText(read));
        if (IsLoggingLevelAtLeast10()) m_Settings.LogSettings();
        cScannerBrx& profile = Profile();
        profile.Dump();
        // The settings are sent with acquisition stopped. Nothing here calls StartMode again; a
        // caller that wants to go on capturing has to do so.
        if (m_bCameraStarted) {
            if (const ResultCode stopped = StopMode(); stopped != 0)
                RaiseErrorCode(result, stopped, "Scanner capture can't be stopped");
        }
        KELT_RAISE_UNLESS(m_pBRXKit != nullptr);
        CbrXKit& kit = *m_pBRXKit;
        SetScannerStatus(SCS_SETTING_CAMERA);
        FreePointBuffer();
        iScanPointsPerLine = 0;
        // Values of the previous settings are dropped before SetCurrentMode runs further down.
        dScanWidth = dScanPitch = dScanLinesPerSec = dScanAngle = dTriggerFrequency = 0;

        // Reads the old value, sets the new one and logs a difference. The set is sent even when
        // both are equal: old 2 and new 3 is set and logged, old 3 and new 3 is set silently. A
        // failure raises at once, and the settings sent before it stay in the kit.
        const auto apply = [&](auto get, auto set, int32_t value, const char* getName, const char* setName,
                               const char* changed) {
            int32_t old = 0;
            CheckKit(result, ORX_ERROR_UNKNOWN, get(&old), getName);
            CheckKit(result, ORX_ERROR_UNKNOWN, set(value), setName);
            if (old != value) LogTrace(changed, old, value);
        };
        apply([&](int32_t* v) { return kit.GetEFMBufferSize(v); },
              [&](int32_t v) { return kit.SetEFMBufferSize(v); }, profile.iEFMBufferSize, "GetEFMBufferSize",
              "SetEFMBufferSize", "EFMBufferSize changed: %ld -> %ld");
        apply([&](int32_t* v) { return kit.GetUseGravityRev(v); },
              [&](int32_t v) { return kit.SetUseGravityRev(v); }, profile.iGravityRevision,
              "GetUseGravityRev", "SetUseGravityRev", "UseGravityRev changed: %ld -> %ld");
        apply([&](int32_t* v) { return kit.GetGravityRevAve(v); },
              [&](int32_t v) { return kit.SetGravityRevAve(v); }, profile.iGravityRevisionAveraging,
              "GetGravityRevAve", "SetGravityRevAve", "Gravity revision averaging changed: %ld -> %ld");
        // The kit has one filter call for both kinds: index 0 filters points and index 1 filters
        // lines.
        apply([&](int32_t* v) { return kit.GetFilter(0, v); }, [&](int32_t v) { return kit.SetFilter(0, v); },
              profile.iPointFiltering, "GetFilter", "SetFilter", "Point filtering changed: %ld -> %ld");
        apply([&](int32_t* v) { return kit.GetFilter(1, v); }, [&](int32_t v) { return kit.SetFilter(1, v); },
              profile.iLineFiltering, "GetFilter", "SetFilter", "Line filtering changed: %ld -> %ld");
        // The BRX 31 and 33 are left out, so their indicator type is neither read nor set.
        if (m_lSensorType == BRX_SENSOR_CORVANE_ARM || m_lSensorType == BRX_SENSOR_CORVANE_TRACKER ||
            m_lSensorType == BRX_SENSOR_CORVANE_27_TRACKER)
            apply([&](int32_t* v) { return kit.GetIndicatorType(v); },
                  [&](int32_t v) { return kit.SetIndicatorType(v); }, profile.iIndicatorType,
                  "GetIndicatorType", "SetIndicatorType", "Indicator type changed: %ld -> %ld");
        LogTrace("AcquisitionMode=%ld...", profile.iAcquisitionMode);
        CheckKit(result, ORX_ERROR_UNKNOWN, kit.SetAcquisitionMode(profile.iAcquisitionMode),
                 "SetAcquisitionMode");
        CheckKit(result, ORX_ERROR_UNKNOWN, kit.SetStripeDataMode(1), "SetStripeDataMode");
        if (const ResultCode mode = SetCurrentMode(profile.iScanMode); mode != 0)
            RaiseErrorCode(result, mode, "Mode %ld can't be set", profile.iScanMode);
        CheckKit(result, ORX_ERROR_UNKNOWN, kit.SetStoreStripeData(1), "SetStoreStripeData");
        CheckKit(result, ORX_ERROR_UNKNOWN, kit.SetSleepTime(4), "SetSleepTime");
        CheckKit(result, ORX_ERROR_UNKNOWN,
                 kit.SetZMoveFilter(profile.iZMoverFilterNumber, profile.dZMoverFilterZLimit),
                 "SetZMoveFilter");
        return 0;
    });
    SetScannerStatus(status);
    return code;
}

// A running acquisition is ended and its stripes deleted whatever mode is asked for, so a change
// of mode starts from a stopped sensor. Live and idle need nothing more and return there, which
// makes them a way to stop; preview and capture go on to start.
ResultCode CBRX::StartMode(uint32_t mode)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    std::lock_guard lock(m_csSettings);
    return KELT_GUARDED("CBRX::StartMode", result, [&]() -> ResultCode {
        LogTrace("%s - mode=%lu, m_bCameraStarted=%ld", "CBRX::StartMode", mode,
                 static_cast<int32_t>(m_bCameraStarted));
        if (m_bCameraStarted) {
            if (const ResultCode code = StopMode(); code != 0)
                RaiseErrorCode(result, code, "StopMode -> 0x%lx (%s)", code, GetErrorText(code));
            if (const ResultCode code = ReleaseStripeData(); code != 0)
                RaiseErrorCode(result, code, "ReleaseStripeData -> 0x%lx (%s)", code, GetErrorText(code));
        }
        if (mode == SCANNER_MODE_LIVE || mode == SCANNER_MODE_IDLE) return 0;
        if (mode != SCANNER_MODE_PREVIEW && mode != SCANNER_MODE_CAPTURE)
            RaiseError("Unexpected mode %lu", mode);
        KELT_RAISE_UNLESS(m_pBRXKit != nullptr);
        // Kept in a member so that the test below and the kit use the same mode, even if the
        // profile changes later.
        m_lAcquisitionMode = Profile().iAcquisitionMode;
        CheckKit(result, ORX_ERROR_UNKNOWN, m_pBRXKit->SetAcquisitionMode(m_lAcquisitionMode),
                 "SetAcquisitionMode");
        // Queues, counters and statistics are emptied before StartAcquisition. Done afterwards,
        // this could throw away the first frames of the new run or count them wrongly.
        FlushMoverFrames();
        FlushScannerFrames();
        m_dwFramesOffered = 0;
        m_dwLastMoverTimestamp = m_dwLastMoverTriggerIndex = m_dwMoverFrameCounter = 0;
        m_ReceptionStatistics.Reset();
        m_CombinationStatistics.Reset();
        m_lLatchesAdded = m_lStripesRead = m_lLastTriggerNumber = 0;
        // In the two step modes no continuous acquisition is started, though the camera still
        // counts as started.
        if (m_lAcquisitionMode != BRX_ACQUISITION_SINGLE_STEP &&
            m_lAcquisitionMode != BRX_ACQUISITION_DOUBLE_STEP) {
            LogTrace("CbrXKit::StartAcquisition...");
            CheckKit(result, ORX_ERROR_UNKNOWN, m_pBRXKit->StartAcquisition(), "StartAcquisition");
        }
        // Set last, so a failed StartAcquisition leaves the driver stopped.
        m_bCameraStarted = true;
        return 0;
    });
}

// May be called at any time: with no acquisition running it returns 0 without needing a kit.
ResultCode CBRX::StopMode()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    std::lock_guard lock(m_csSettings);
    return KELT_GUARDED("CBRX::StopMode", result, [&]() -> ResultCode {
        LogTrace("%s - m_bCameraStarted=%ld", "CBRX::StopMode", static_cast<int32_t>(m_bCameraStarted));
        if (!m_bCameraStarted) return 0;
        LogTrace("EndAcquisition...");
        // Cleared before the kit is called, so after a failed EndAcquisition the driver counts as
        // stopped and a further StopMode doesn't end it again.
        m_bCameraStarted = false;
        KELT_RAISE_UNLESS(m_pBRXKit != nullptr);
        const int32_t code = m_pBRXKit->EndAcquisition();
        CheckKit(result, KitCodeToResult(code), code, "EndAcquisition");
        m_ReceptionStatistics.m_Pass.Stop();
        LogDebug("%s", m_ReceptionStatistics.Text());
        LogDebug("%s", m_CombinationStatistics.Text());
        return 0;
    });
}

ResultCode CBRX::ReleaseStripeData()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    std::lock_guard lock(m_csSettings);
    return KELT_GUARDED("CBRX::ReleaseStripeData", result, ShowingPolicy(), [&]() -> ResultCode {
        KELT_RAISE_UNLESS(m_pBRXKit != nullptr);
        // The code is needed twice, to choose the result and to be checked, so the kit is called
        // once beforehand.
        const int32_t code = m_pBRXKit->DeleteStripeData();
        CheckKit(result, KitCodeToResult(code), code, "DeleteStripeData");
        return 0;
    });
}

// Takes one of two ways. If the kit is not initialised, the wanted state goes along with
// Initialize; if it is, the scanner must be idle and the power state is switched directly. Both
// need the camera stopped and end in SCANNER_MODE_SENSOR_SWITCHED.
ResultCode CBRX::SensorOnOff(uint32_t on)
{
    ResultCode result = ORX_ERROR_DEVICE_NOT_AVAILABLE;
    std::lock_guard lock(m_csSettings);
    return KELT_GUARDED("CBRX::SensorOnOff", result, [&]() -> ResultCode {
        // A driver that has not run Init (the mover's temporary one) takes the
        // process's kit as Init does.
        if (m_pBRXKit == nullptr) m_pBRXKit = COrxScannerCombinaison_BRX::Instance(m_pSensor).Kit();
        CbrXKit& kit = *m_pBRXKit;
        if (m_bCameraStarted) RaiseError("Stop camera first!");
        if (kit.IsInitialized() != 0) {
            SetScannerMode(SCANNER_MODE_SENSOR_SWITCHING);
            std::string address;
            uint16_t port = 0;
            SensorEndpoint(address, port);
            // `result` serves both as the target and as the code to raise, which keeps
            // ORX_ERROR_DEVICE_NOT_AVAILABLE for a sensor that can't be reached. The other branch
            // changes it to ORX_ERROR_UNKNOWN first.
            CheckKit(result, result, kit.Initialize(address, port, static_cast<int32_t>(on), 0),
                     "Initialize");
        } else {
            if (GetScannerMode() != SCANNER_MODE_IDLE) RaiseError("Mode can't be set if scanner is not idle");
            SetScannerMode(SCANNER_MODE_SENSOR_SWITCHING);
            result = ORX_ERROR_UNKNOWN;
            CheckKit(result, result, kit.SetSensorPowerState(static_cast<int32_t>(on)),
                     "SetSensorPowerState");
        }
        SetScannerMode(SCANNER_MODE_SENSOR_SWITCHED);
        return 0;
    });
}

// Gives what the last Init read, without asking the sensor.
ResultCode CBRX::GetSystemCapabilities(int32_t& capabilities)
{
    capabilities = m_lCapabilities;
    return 0;
}

ResultCode CBRX::GetSensorWidth(int32_t& pixels)
{
    pixels = 512;
    return 0;
}

ResultCode CBRX::GetSensorHeight(int32_t& pixels)
{
    pixels = 360;
    return 0;
}

ResultCode CBRX::GetLaserColor(uint32_t& colour)
{
    colour = 0x3741EF;
    return 0;
}

// Reads the whole record, checks its header and hands out the data behind it. `content` is
// assigned after the last check, so a failure leaves it as it was.
ResultCode CBRX::GetSensorMemoryContent(std::vector<uint8_t>& content)
{
    constexpr const char* kMethod = "CBRX::GetSensorMemoryContent";
    ResultCode result = ORX_ERROR_UNKNOWN;
    std::lock_guard lock(m_csSettings);
    LogTrace("%s...", kMethod);
    const ResultCode code = KELT_GUARDED(kMethod, result, [&]() -> ResultCode {
        if (m_bCameraStarted) RaiseErrorCode(result, ORX_ERROR_DEVICE_NOT_AVAILABLE, "Stop camera first!");
        if (m_pBRXKit == nullptr || m_pBRXKit->IsInitialized() != 0)
            RaiseErrorCode(result, ORX_ERROR_DEVICE_NOT_AVAILABLE, "m_pBRXKit->IsInitialized failed");
        if ((m_lCapabilities & brxkit::kSysFunctionDataStorage) == 0)
            RaiseErrorCode(result, kResultHardware, "Storage of data is not supported");
        std::array<uint8_t, brxkit::kLocalDataSize> record{};
        CheckKit(result, kResultHardware, m_pBRXKit->GetLocalData(record.data()), "GetLocalData");
        uint16_t header[4];
        // Copied rather than cast, since a byte array need not be aligned for 16-bit words. The
        // order is maximum size, magic number, type, data size, the same as SetSensorMemoryContent
        // writes.
        std::memcpy(header, record.data(), sizeof(header));
        const uint16_t maxDataSize = header[0], magic = header[1], type = header[2], dataSize = header[3];
        LogTrace("Header=%s",
                 platform::Format("wMagicNumber=%u, wType=%u, wDataSize=%u", magic, type, dataSize));
        // Only what the read holds is trusted: the data must fit in the record read.
        if (magic != kSensorMemoryMagic || type != kMemoryType || dataSize == 0 ||
            maxDataSize != kSensorMemoryMaxDataSize || dataSize > record.size() - kMemoryHeaderSize)
            RaiseErrorCode(result, ORX_ERROR_INVALID_SPECS, "Invalid header");
        // Skips the 8 header bytes: a data size of 100 gives bytes 8 to 107 of the record.
        content.assign(record.begin() + kMemoryHeaderSize, record.begin() + kMemoryHeaderSize + dataSize);
        return 0;
    });
    LogTrace("%s OK", kMethod);
    return code;
}

// Counterpart of GetSensorMemoryContent: puts the header it expects in front of the content and
// writes both in one call.
ResultCode CBRX::SetSensorMemoryContent(const std::vector<uint8_t>& content)
{
    constexpr const char* kMethod = "CBRX::SetSensorMemoryContent";
    ResultCode result = ORX_ERROR_UNKNOWN;
    std::lock_guard lock(m_csSettings);
    LogTrace("%s...", kMethod);
    const ResultCode code = KELT_GUARDED(kMethod, result, [&]() -> ResultCode {
        // Comes first because the size is later narrowed to 16 bits for the header; within this
        // limit it fits. Empty content passes and is written with data size 0, which
        // GetSensorMemoryContent refuses as an invalid header.
        if (content.size() > kSensorMemoryMaxDataSize)
            RaiseErrorCode(result, ORX_ERROR_BAD_ARGUMENT_SIZE,
                           "pMemoryContent.Size() > Header.wMaxDataSize (%ld > %u)",
                           static_cast<long>(content.size()), kSensorMemoryMaxDataSize);
        if (m_bCameraStarted) RaiseErrorCode(result, ORX_ERROR_DEVICE_NOT_AVAILABLE, "Stop camera first!");
        if (m_pBRXKit == nullptr || m_pBRXKit->IsInitialized() != 0)
            RaiseErrorCode(result, ORX_ERROR_DEVICE_NOT_AVAILABLE, "m_pBRXKit->IsInitialized return false");
        if ((m_lCapabilities & brxkit::kSysFunctionDataStorage) == 0)
            RaiseErrorCode(result, kResultHardware, "Storage of data is not supported");
        // Sized to header plus content, not to the full memory: 20 bytes of content make a record
        // of 28, and that length is what the kit is told.
        std::vector<uint8_t> record(kMemoryHeaderSize + content.size());
        const uint16_t header[4] = {kSensorMemoryMaxDataSize, kSensorMemoryMagic, kMemoryType,
                                    static_cast<uint16_t>(content.size())};
        std::memcpy(record.data(), header, sizeof(header));
        std::copy(content.begin(), content.end(), record.begin() + kMemoryHeaderSize);
        CheckKit(result, kResultHardware,
                 m_pBRXKit->SetLocalData(record.data(), static_cast<int32_t>(record.size())), "SetLocalData");
        return 0;
    });
    LogTrace("%s OK", kMethod);
    return code;
}
