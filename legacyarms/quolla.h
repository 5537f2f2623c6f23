#pragma once
// CQuolla: the mover of the Quolla arm (mover types 2 and 3). It reaches the arm
// only through the arm library (quolla_library.h), loaded once per mover object
// from its absolute path and freed by the destructor. Each cycle a small step
// machine per probe kind decides whether to report live data, arm the library
// for a button event, take the event's latched point or fetch video-probe points.
//
// Success convention as CPCMM's. Threads: the main thread runs PreparePCMM,
// GetData and CloseDownArm; requests call the others. Locks, in this order: the
// record lock, then the library lock, which every call into the library holds
// (the library's configuration window is the one call made without it: it stays
// open while the operator works in it). No window is waited for under a lock.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "legacyarms/quolla_library.h"
#include "movers/pcmm.h"

// The text shown while an encoder is beyond its range.
inline constexpr uint32_t kQuollaTextOverLimit = 30027;

// The connection failures already logged. The main loop makes a new mover for
// each attempt; the movers of one factory share this, so that a failure that
// repeats is logged once until it changes or a connection succeeds.
struct sQuollaReportedFailures {
    std::mutex lock;
    std::string strLoad;     // the library's load failure
    std::string strPrepare;  // the connection's failure
};

struct sQuollaOptions {
    // The arm library; empty: the one installed in the program's folder.
    std::filesystem::path libraryPath;
    // Shows the busy cursor on the mover's desktop until the handle it gives is
    // released (none: no cursor); it never waits for the desktop.
    std::function<std::shared_ptr<void>(const sMoverContext&)> busyCursor = nullptr;
    std::shared_ptr<sQuollaReportedFailures> reported = std::make_shared<sQuollaReportedFailures>();
};

// The arm information block the library fills.
struct sQuollaArmInfo {
    uint32_t dwFirstWord = 0;
    uint32_t dwBoardType = 0;
    uint32_t dwSerialNumber = 0;
    uint32_t dwProbes = 0;
    uint32_t dwCounters = 0;
    std::array<double, kVeskMaxProbes> dDiameters{};
    std::array<uint32_t, kVeskProbeTypeSlots> dwProbeTypes{};
};

class CQuolla : public CPCMM {
public:
    CQuolla(const sMoverContext& context, eMoverType type, sQuollaOptions options = {});
    ~CQuolla() override;

    // Connection (quolla_prepare.cpp).
    ResultCode PreparePCMM(CKeltSettings& settings) override;
    // True when the library reported the disconnection.
    bool CloseDownArm() override;
    // Loads the library once; false (logged) when it or one of its entry points is missing.
    bool LoadLibraryVesk();

    // Data (quolla_data.cpp).
    bool GetData(sMachineState* state) override;
    // Library probe type to the probe type of the record: 1-7 kept, 9 -> 8, 10 -> 9, others 0.
    static int32_t MapProbeType(int32_t libraryType);

    // Thin operations (quolla_operations.cpp).
    ResultCode GetAxesResetStatus(std::array<uint32_t, 8>& states) override;
    void UpdateRemoteMousePosition() override;
    bool EnableRemoteMouse(bool on, uint32_t quiet) override;
    ResultCode SpeakerCustomSound(uint32_t frequency, uint32_t duration, uint32_t ignored1,
                                  uint32_t ignored2) override;
    // 0 once the sound of `id` is played (an id without a sound plays nothing);
    // 0x25145E04 without the library.
    ResultCode SpeakerSound(uint32_t id, uint32_t ignored) override;
    void SetForcedProbeID(uint64_t probeId) override;
    uint64_t GetForcedProbeID() override;
    std::string GetErrorText(ResultCode code) override;
    bool ResetArm() override;
    ResultCode GetStatusText(bool& show, std::string& text, uint32_t& iconCode) override;
    // Opens the library's arm configuration; a second call while it is open returns true at once.
    bool DisplaySetup() override;
    using CPCMM::GetSpecs;
    // The arm specs header as UTF-16LE bytes; `size` is their count in bytes and
    // `kind` the parameter, which must hold bit 0x1 or 0x2.
    ResultCode GetSpecs(uint32_t parameter, std::vector<std::byte>* blob, uint32_t* size, uint32_t* kind);

    // Read back by tests.
    int32_t Step() const { return m_nStep; }
    const sQuollaArmInfo& ArmInformation() const { return m_ArmInfo; }
    bool OverLimit() const { return m_bOverLimit; }
    // Whether another thread is inside a call into the library; not for the thread making one.
    bool LibraryInUse()
    {
        if (!m_csLibrary.try_lock()) return true;
        m_csLibrary.unlock();
        return false;
    }

private:
    // Calls the library entry `entry` under the library lock.
    template <class Entry, class... Args>
    auto Vesk(Entry entry, Args... args)
    {
        std::lock_guard lock(m_csLibrary);
        return entry(args...);
    }
    bool IsLoaded() const { return m_bLoaded; }
    // Raises `what`, keeping `code` as the last library code.
    [[noreturn]] void RaiseVesk(const char* what, int32_t code);
    // The library's text of `code` (UTF-8).
    std::string VeskText(int32_t code);
    // "<message> -> 0x<code> (<text>)", or the message alone for code 0.
    std::string WithCode(const std::string& message, int32_t code);

    // GetData steps (quolla_data.cpp).
    void CheckProbe(bool& changed);
    void RunAction(int32_t action);
    bool ReadArmState(int32_t action);
    void WriteProbeAndArmInformation();
    void StoreTubePoint(const std::array<double, kVeskPointValues>& point);
    bool CheckIfEncodersAreOverLimit();
    void FinishStatus(bool& result);
    void StartVideoProbe();
    void StopVideoProbe();
    void ResetVideoProbe();
    void ResetTubeProbe();

    // Step machines (quolla_steps.cpp); each returns the cycle's action.
    int32_t RunStepMachine(int32_t type);
    int32_t StepContactProbe();
    int32_t StepProbeType3();
    int32_t StepProbeTypes4And5();
    int32_t StepTubeProbe();
    int32_t StepVideoProbe();
    // Buttons: 0/1 (5: the bits); a library error raises "pveskButtonState".
    int32_t Button(int32_t button, int32_t latched);
    // Arms the library for an event of `readings` readings; step 2 once armed.
    void ArmEvents(int32_t readings);
    // Forgets the event taken and waits for the next one (step 0).
    void Acknowledge();
    void ReadPoint(int32_t latched);
    static bool PassesQualityTest(const std::array<double, kVeskExtraValues>& extra);
    void PlaySound(uint32_t id);

    // The status text of `record`: 0, or 0x25145E14 before the arm answered.
    ResultCode StatusText(const sMachineState& record, bool& show, std::string& text, uint32_t& code);

    sQuollaOptions m_Options;
    platform::SharedLibrary m_Library;
    std::mutex m_csLibrary;
    std::atomic<bool> m_bLoaded{false};
    sVeskEntryPoints m_Vesk;

    std::atomic<bool> m_bOverLimit{false};
    std::atomic<bool> m_bConnected{false};
    std::atomic<int32_t> m_nLastCode{0};  // the last library code of this cycle or call
    int32_t m_nProbeIndex = -1;
    int32_t m_nStep = 0;
    uint32_t m_dwFlags = 0;  // the cycle's position flag word

    // The last point read (its values, the type-specific values).
    std::array<double, kVeskPointValues> m_Point{};
    std::array<double, kVeskExtraValues> m_Extra{};

    struct sTubeProbe {
        std::array<std::array<double, 12>, 2> dPoints{};  // beam 1 XYZ, axis; beam 2 XYZ, axis
        uint32_t dwCount = 0;
    } m_VProbe;

    struct sVideoProbe {
        bool bActive = false;
        int32_t nSerialNumber = 0;
        int32_t nXVideoSize = 0;
        int32_t nVideoProbe = 0;
        std::vector<double> Buffer;
        int32_t nPoints = 0;
    } m_VideoProbe;

    sQuollaArmInfo m_ArmInfo;
    uint32_t m_dwReadingsPerEvent = 0;
    std::atomic<bool> m_bSetupRunning{false};
};
