/*
 * Takes the mover from construction to a connected arm and back. PreparePCMM loads the library if
 * needed, connects, sets the arm to its starting state and reads its description; any failing step
 * ends the attempt with a code and a last error text. CloseDownArm disconnects but keeps the
 * library loaded, so a later PreparePCMM skips the load, and the destructor unloads it. Failure
 * texts are remembered in a record that movers can share through their options, so that a repeated
 * connection failure is not logged each time.
 */
#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "legacyarms/quolla.h"
#include "platform/format.h"
#include "platform/text.h"

CQuolla::CQuolla(const sMoverContext& context, eMoverType type, sQuollaOptions options)
    : CPCMM(context), m_Options(std::move(options))
{
    if (m_Options.libraryPath.empty()) m_Options.libraryPath = DefaultVeskLibraryPath();
    // Movers given the same record stay quiet about a failure one of them has logged; without one,
    // this mover remembers its own.
    if (!m_Options.reported) m_Options.reported = std::make_shared<sQuollaReportedFailures>();
    m_eMoverType = type;
    m_RateMeter.Start();
}

CQuolla::~CQuolla()
{
    std::lock_guard lock(m_csLibrary);
    // The flag and the table go first, so nothing points into the module once it is closed.
    m_bLoaded = false;
    m_Vesk = {};
    m_Library.Close();
}

// Keeps the code apart from the text: PreparePCMM adds it to the log line and returns it. Code 0
// means that the library gave none.
void CQuolla::RaiseVesk(const char* what, int32_t code)
{
    m_nLastCode = code;
    RaiseError("%s", what);
}

std::string CQuolla::VeskText(int32_t code)
{
    if (!IsLoaded()) return "?";
    const char16_t* text = Vesk(m_Vesk.pveskGetErrorMessage, code);
    return text != nullptr ? platform::Utf16ToUtf8(text) : std::string();
}

std::string CQuolla::WithCode(const std::string& message, int32_t code)
{
    if (code == 0) return message;
    return platform::Format("%s -> 0x%lx (%s)", message, static_cast<uint32_t>(code), VeskText(code));
}

bool CQuolla::LoadLibraryVesk()
{
    constexpr const char* kMethod = "CQuolla::LoadLibraryVesk";
    if (m_bLoaded) return true;
    // The main thread's connection and a request's set-up may both load it.
    std::lock_guard lock(m_csLibrary);
    // Tested again under the lock: a caller that waited for another thread's load must not load a
    // second time.
    if (m_bLoaded) return true;
    bool loaded = false;
    sQuollaReportedFailures& reported = *m_Options.reported;
    std::lock_guard reportedLock(reported.lock);
    const sGuardPolicy policy{.pLastRaisedText = &reported.strLoad};
    return KELT_GUARDED(kMethod, loaded, policy, [&] {
        if (m_context.dwLoggingLevel > 9) LogInfo("%s ...", kMethod);
        LoadVeskLibrary(m_Options.libraryPath, m_Library, m_Vesk);
        if (m_context.dwLoggingLevel > 9) LogInfo("%s - %s loaded", kMethod, m_Options.libraryPath.string());
        // Forgetting the last failure lets the same one be logged again if it comes back after a
        // success.
        reported.strLoad.clear();
        // Set last, because the first test above reads the flag without the lock and a true value
        // promises a filled table.
        m_bLoaded = true;
        return true;
    });
}

ResultCode CQuolla::PreparePCMM(CKeltSettings& settings)
{
    constexpr const char* kMethod = "CQuolla::PreparePCMM";
    CPCMM::PreparePCMM(settings);
    // Stays false until every step has succeeded, so StatusText answers ORX_ERROR_NOT_INITIALIZED
    // in the meantime.
    m_bCommunicationOK = false;
    m_RateMeter.Start();
    if (m_context.dwLoggingLevel > 9) LogInfo("%s ...", kMethod);
    const cGuardSite site(kMethod, __LINE__);
    m_nLastCode = 0;
    try {
        if (!LoadLibraryVesk()) RaiseVesk("LoadLibraryVesk", 0);
        auto check = [this](int32_t code, const char* what) {
            if (code != 0) RaiseVesk(what, code);
        };
        check(Vesk(m_Vesk.pveskConnect), "pveskConnect");
        check(Vesk(m_Vesk.pveskSetProbeIndex, 1), "pveskSetProbeIndex");
        check(Vesk(m_Vesk.pveskArmResetDisplayed, 0), "pveskArmResetDisplayed");
        {
            std::lock_guard record(m_csRecord);
            ResetTubeProbe();
            ResetVideoProbe();
        }
        m_ArmInfo = {};
        check(Vesk(m_Vesk.pveskGetArmInfo, &m_ArmInfo.dwFirstWord, &m_ArmInfo.dwBoardType,
                   &m_ArmInfo.dwSerialNumber, &m_ArmInfo.dwCounters, &m_ArmInfo.dwProbes,
                   m_ArmInfo.dDiameters.data(), m_ArmInfo.dwProbeTypes.data()),
              "pveskGetArmInfo");
        LogInfo("Arm information :");
        LogInfo("\tBoardType=%lu", m_ArmInfo.dwBoardType);
        LogInfo("\tSerialNumber=%lu", m_ArmInfo.dwSerialNumber);
        LogInfo("\tNbCounters=%lu", m_ArmInfo.dwCounters);
        LogInfo("\tNbProbes=%lu", m_ArmInfo.dwProbes);
        // The arm's count is capped at the size of the arrays: a larger dwProbes is logged as
        // given, but only the first kVeskMaxProbes entries are listed.
        const uint32_t listed = std::min<uint32_t>(m_ArmInfo.dwProbes, kVeskMaxProbes);
        for (uint32_t probe = 0; probe < listed; ++probe)
            LogInfo("\tProbe %ld - Type=%ld, Diameter=%lf", probe + 1, m_ArmInfo.dwProbeTypes[probe],
                    m_ArmInfo.dDiameters[probe]);
        // The step machines start from the wait step after each connection.
        m_nStep = 0;
        LogInfo("%s OK", kMethod);
        m_bConnected = true;
        m_bCommunicationOK = true;
        SetLastErrorText("");
        m_nLastCode = 0;
        std::lock_guard reportedLock(m_Options.reported->lock);
        m_Options.reported->strPrepare.clear();
        return 0;
    } catch (const cRaisedError& e) {
        // Built before the record's lock is taken, since VeskText may call the library and
        // LoadLibraryVesk takes the library lock before this one. The log gets the text with the
        // code, the last error text goes without it.
        const std::string text = WithCode(e.what(), m_nLastCode);
        std::lock_guard reportedLock(m_Options.reported->lock);
        if (m_Options.reported->strPrepare != text) LogCaughtError(site, text.c_str());
        m_Options.reported->strPrepare = text;
        SetLastErrorText(e.what());
    }
    // A library code is passed on as it is; a failure without one, such as a failed load, becomes
    // ORX_ERROR_UNKNOWN so that it is not taken for success.
    return m_nLastCode != 0 ? static_cast<ResultCode>(m_nLastCode) : ORX_ERROR_UNKNOWN;
}

bool CQuolla::CloseDownArm()
{
    constexpr const char* kMethod = "CQuolla::CloseDownArm";
    if (m_context.dwLoggingLevel > 9) LogInfo("%s ...", kMethod);
    CPCMM::CloseDownArm();
    {
        // The video probe is stopped while the arm is still connected.
        std::lock_guard record(m_csRecord);
        StopVideoProbe();
    }
    // Both flags fall even when the disconnection below fails or the library is not loaded.
    m_bConnected = false;
    m_bCommunicationOK = false;
    if (!IsLoaded()) return false;
    const int32_t code = Vesk(m_Vesk.pveskDisConnect);
    if (code == 0) return true;
    LogError("%s - pveskDisConnect -> 0x%lx (%s)", kMethod, static_cast<uint32_t>(code), VeskText(code));
    return false;
}
