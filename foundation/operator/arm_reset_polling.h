#pragma once
// cArmResetPolling: the arm reset dialog's work, run on the thread that performs
// the arm reset and holds the arm's lock. It opens the display, polls the arm
// every 100 ms on the given clock, marks and signals each axis as it reports its
// reset, and ends with 1 (OK) two seconds after the last axis, or with 2 (cancel)
// five seconds after a failed status read or as soon as the operator closed the
// dialog. Only display updates leave this thread; it never waits for a window.
// At most 9 axes are shown: more encoder boards are logged and the first 9 used.
// Signals: the arm's stored melody 0 for an axis and 10 for completion at the
// playback volume (percent scaled to 0-255) when the arm plays melodies, else the
// axis-reset sound file for both.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/operator/ui_services.h"

namespace platform {
class Clock;
class SoundOutput;
}  // namespace platform

namespace ui {

// What the poller reads of the arm.
class IResetArm {
public:
    virtual ~IResetArm() = default;
    virtual uint32_t EncoderCount() = 0;
    virtual char AxisLetter(uint32_t axis) = 0;
    // Reads the arm status; false when that failed.
    virtual bool ReadStatus() = 0;
    virtual bool IsEncoderReset(uint32_t axis) = 0;
    virtual std::string LastErrorText() = 0;
    virtual bool PlaysMelodies() = 0;
    virtual void PlayMelody(uint8_t index, uint8_t volume) = 0;
};

struct sArmResetSignals {
    uint32_t playbackVolumePercent = 20;
    std::string soundFile;                     // the Sounds area's "AxisReset"
    std::string soundFolder;                   // the SoundFiles folder
    platform::SoundOutput* pOutput = nullptr;  // none: the current output
};

class cArmResetPolling {
public:
    static constexpr uint32_t kPollMs = 100;
    static constexpr uint32_t kSuccessCloseMs = 2000;
    static constexpr uint32_t kFailureCloseMs = 5000;

    cArmResetPolling(IResetArm& arm, IArmResetDisplay& display, platform::Clock& clock,
                     sArmResetSignals sounds);

    // 1 when every axis was reset, 2 otherwise.
    int Run(int32_t armType);

private:
    void Signal(uint8_t melody);
    int CloseAfter(uint32_t ms, int result);

    IResetArm& m_arm;
    IArmResetDisplay& m_display;
    platform::Clock& m_clock;
    sArmResetSignals m_sounds;
};

}  // namespace ui
