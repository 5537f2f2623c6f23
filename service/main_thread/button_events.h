#pragma once
// The button processing of the main loop: before a new position goes out, the
// raw button bytes of the sample become event bits of the position flags
// (presses, releases, clicks, long presses and the measurement trigger, which
// clients receive), and some of these events play a sound on the arm or capture
// a video frame. Runs on the main thread once per new sample while the mover's
// remote mouse is off.

#include <cstdint>
#include <functional>

#include "foundation/settings/sections/settings_arm.h"
#include "movers/machine_state.h"

// Position flag bits that the processing reads or sets.
enum ePositionFlag : uint32_t {
    POSITION_VALID = 0x1,
    POSITION_PROBE_TRIGGER = 0x2,         // probe types 10 and 20-23
    POSITION_NON_CONTACT_EVENTS = 0x7F8,  // probe type 1
    POSITION_NON_CONTACT_SILENT = 0x800,  // no sounds for probe type 1
    POSITION_BUTTON0_RELEASED = 0x1000,
    POSITION_BUTTON1_RELEASED = 0x2000,
    POSITION_BUTTON2_RELEASED = 0x4000,
    POSITION_BUTTON0_PRESSED = 0x8000,
    POSITION_BUTTON1_PRESSED = 0x10000,
    POSITION_BUTTON2_PRESSED = 0x20000,
    POSITION_BUTTON0_LONG = 0x40000,
    POSITION_BUTTON1_LONG = 0x80000,
    POSITION_BUTTON2_LONG = 0x100000,
    POSITION_TAKE_DATA = 0x200000,
    POSITION_BUTTON3_RELEASED = 0x400000,
    POSITION_BUTTON3_PRESSED = 0x800000,
    POSITION_BUTTON3_LONG = 0x1000000,
    POSITION_EXTERNAL_TRIGGER = 0x2000000,  // probe type 11
    POSITION_SCANNING_STARTED = 0x4000000,
    POSITION_SCANNER_TRIGGER = 0x8000000,  // probe types 12, 13 and 24
    POSITION_SCANNING_STOPPED = 0x10000000,
};

// The flag bit that `TakeDataOnMouse` selects (a press or release of button 0, 1
// or 2); 0 for any other value.
uint32_t TakeDataOnMouseBit(uint32_t takeDataOnMouse);

// The long press being tracked.
struct sLongPressState {
    int32_t lTrackedButton = -1;
    int32_t lLongPressedButton = -1;
    uint32_t dwPressTime = 0;
    uint32_t dwLastSoundTime = 0;
    uint32_t dwReleaseBit = 0;
    uint32_t dwLongPressBit = 0;

    void Reset() { *this = sLongPressState{}; }
};

// What one run of the processing needs around the sample.
struct sButtonContext {
    const sArmSettings& arm;
    int32_t lMoverType;
    uint32_t dwSoundEventMask;
    uint32_t dwNow;  // tick count, ms
    std::function<void(uint32_t soundId)> playSound;
    std::function<void()> captureFrame;
};

// Updates the position flags of `record` from its button bytes and
// `lastButtons` (the bytes of the last processed sample), and the long press.
void ProcessArmButtons(sMachineState& record, const uint8_t (&lastButtons)[4], sLongPressState& longPress,
                       const sButtonContext& context);
