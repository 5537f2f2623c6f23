#pragma once
// What the per-reading reference check works with besides the references: the
// settings, the clock, the arm (probe diameter, sounds, head light, haptic pulse),
// the operator's displays, and what a lock change starts (macros, tool files).
// The arm's sounds, blinks and pulses and the error boxes run on the host's signal
// worker: the check posts them and returns at once.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "foundation/settings/kelt_settings.h"
#include "platform/clock.h"
#include "references/components/reference_check.h"
#include "references/holder/signal_worker.h"

// What the arm offers the reference check. GetProbeDiameter is called on the
// solving thread, the others on the signal worker.
class IReferenceArm {
public:
    virtual ~IReferenceArm() = default;
    virtual float GetProbeDiameter() = 0;
    virtual void SpeakerSound(uint32_t soundId) = 0;
    virtual void HapticFeedback(uint32_t duration) = 0;
    virtual bool HasHeadLight() = 0;
    virtual bool IsHeadLightOn() = 0;
    virtual void SwitchHeadLight(bool on) = 0;
};

// Where the operator sees lock changes. Colours are COLORREF values.
class IReferenceDisplay {
public:
    virtual ~IReferenceDisplay() = default;
    // The notification-area balloon; false when there is no notification-area window.
    virtual bool ShowBalloon(const std::string& title, const std::string& text) = 0;
    // Whether the on-screen display's window exists.
    virtual bool HasOnScreenDisplay() = 0;
    virtual void ShowPictureText(const std::filesystem::path& picture, const std::string& text,
                                 uint32_t durationMs, uint32_t colour) = 0;
    virtual void ShowText(const std::string& text, uint32_t colour) = 0;
    // A message box (MB_* flags); called on the signal worker.
    virtual void ShowMessageBox(const std::string& text, const std::string& caption, uint32_t flags) = 0;
};

// The service options of the on-screen display.
struct sReferenceDisplayOptions {
    bool bOSDEnabled = true;
    uint32_t dwWarningColour = 0x0002BEFD;  // RGB(253, 190, 2)
    uint32_t dwPictureColour = 0x00CE9B2C;  // RGB(44, 155, 206)
};

// Starts a program with its arguments, without a shell: 0 or the Win32 error.
using ReferenceProcessLauncher = std::function<uint32_t(const std::string&, const std::vector<std::string>&)>;

class cReferenceCheckHost : public IReferenceLockActions {
public:
    static constexpr uint32_t kSoundLocked = 14;
    static constexpr uint32_t kSoundUnlocked = 15;
    static constexpr uint32_t kSoundRestReached = 16;
    static constexpr uint32_t kHapticDuration = 250;
    static constexpr uint32_t kBlinkHalfPeriodMs = 50;

    // `display` may be null: nothing is shown. The launcher defaults to the
    // platform's process launcher.
    cReferenceCheckHost(platform::Clock& clock, const CKeltSettings& settings, IReferenceArm& arm,
                        IReferenceDisplay* display, sReferenceDisplayOptions options,
                        ReferenceProcessLauncher launch = {});

    platform::Clock& Clock() { return m_clock; }
    const CKeltSettings& Settings() const { return m_settings; }
    IReferenceArm& Arm() { return m_arm; }
    IReferenceDisplay* Display() { return m_pDisplay; }
    const sReferenceDisplayOptions& DisplayOptions() const { return m_Options; }

    // Posts a sound (0: none), `blinks` head-light blinks and a haptic pulse
    // (0: none), in that order, to the signal worker.
    void Signal(uint32_t soundId, uint32_t blinks, uint32_t hapticDuration);
    // Blocks until every posted signal has run.
    void WaitForSignals() { m_Worker.WaitUntilIdle(); }

    // Starts the macro's program from the macros folder with an argument vector,
    // without a shell, unless the References area disables macros; every start is
    // logged. A macro naming any other program is refused (access denied) like a
    // start that fails. No setting widens what may start.
    void RunMacro(const std::string& commandLine) override;
    // The tool's name, as it stands, to "toolvaq.txt" in the service's root folder
    // and in the Temp folder, each replaced whole (a file that cannot be written is
    // skipped).
    void WriteToolFiles(const std::string& toolName) override;

private:
    void Blink(uint32_t times);

    platform::Clock& m_clock;
    const CKeltSettings& m_settings;
    IReferenceArm& m_arm;
    IReferenceDisplay* m_pDisplay;
    sReferenceDisplayOptions m_Options;
    ReferenceProcessLauncher m_launch;
    cReferenceSignalWorker m_Worker;
};
