/*
 * Turns the button states of one position sample into flag bits for presses, releases, long
 * presses, clicks and data triggers, and plays the sounds that go with them. ProcessArmButtons
 * works on a local copy of the flags: it compares the buttons with the previous sample, captures a
 * video frame, tracks long presses, rewrites the clicks, decides on the trigger and stores the
 * copy at the end. The order matters, because later steps read bits that earlier ones set or
 * clear. What has to last from one sample to the next is kept in the caller's sLongPressState.
 */
#include "service/main_thread/button_events.h"

#include <iterator>

#include "movers/probes/current_probe.h"

namespace {

constexpr uint32_t kPressed[4] = {POSITION_BUTTON0_PRESSED, POSITION_BUTTON1_PRESSED,
                                  POSITION_BUTTON2_PRESSED, POSITION_BUTTON3_PRESSED};
constexpr uint32_t kReleased[4] = {POSITION_BUTTON0_RELEASED, POSITION_BUTTON1_RELEASED,
                                   POSITION_BUTTON2_RELEASED, POSITION_BUTTON3_RELEASED};
constexpr uint32_t kLongPress[4] = {POSITION_BUTTON0_LONG, POSITION_BUTTON1_LONG, POSITION_BUTTON2_LONG,
                                    POSITION_BUTTON3_LONG};
constexpr uint32_t kLongPressSound = 5;
constexpr uint32_t kLongPressSoundPeriodMs = 500;
constexpr uint32_t kScannerModeAutoExposure = 7;
// A sound setting with this value counts as not played, so PlayEventSounds goes on to its table.
constexpr uint32_t kNoSound = 0xFFFFFFFF;

// The bit that captures a video frame for the probe type.
uint32_t FrameCaptureBit(int32_t probeType, uint32_t takeDataOnMouse)
{
    switch (probeType) {
        case PROBE_TYPE_CONTACT:
            return TakeDataOnMouseBit(takeDataOnMouse);
        case PROBE_TYPE_CONTACT_2:
            return POSITION_PROBE_TRIGGER;
        case PROBE_TYPE_QZ_SCANNER:
        case PROBE_TYPE_BRX_SCANNER:
            return POSITION_SCANNING_STARTED;
        default:
            return 0;
    }
}

// Follows one button at a time, the lowest-numbered when several go down in the same sample.
// Presses of other buttons are not timed until the tracked one is released.
void TrackLongPress(uint32_t& flags, int32_t probeType, sLongPressState& state, const sButtonContext& context)
{
    if (state.lTrackedButton < 0) {
        for (int32_t button = 0; button < 4; ++button) {
            if ((flags & kPressed[button]) == 0) continue;
            // With a scanner data probe, button 1 is passed over and the search goes on, so button
            // 2 or 3 can still be tracked.
            if (button == 1 && IsScannerDataProbeType(probeType)) continue;
            state.lTrackedButton = button;
            state.dwReleaseBit = kReleased[button];
            state.dwLongPressBit = kLongPress[button];
            state.dwPressTime = context.dwNow;
            break;
        }
    } else if ((flags & state.dwReleaseBit) != 0) {
        // The long-press bit goes out with the release and not when the time is reached.
        // MakeClicks relies on finding both in the same sample to suppress the click.
        if (state.lLongPressedButton >= 0) flags |= state.dwLongPressBit;
        state.Reset();
    }
    if (state.lTrackedButton < 0) return;

    // The time must be exceeded: with a starting time of 1000, a press at 5000 is not yet long at
    // 6000 but is at 6001.
    if (context.dwNow - state.dwPressTime > context.arm.dwLongPress_StartingTime)
        state.lLongPressedButton = state.lTrackedButton;
    // A last sound time of 0 lets the first sound play at once. Later ones need more than 500 ms
    // between them: after 6001, a sample at 6501 is silent and one at 6502 sounds.
    if (state.lLongPressedButton >= 0 &&
        context.arm.bLongPress_PlaySoundOnArmButton[static_cast<std::size_t>(state.lLongPressedButton)] &&
        (state.dwLastSoundTime == 0 || context.dwNow - state.dwLastSoundTime > kLongPressSoundPeriodMs)) {
        if (context.playSound) context.playSound(kLongPressSound);
        state.dwLastSoundTime = context.dwNow;
    }
}

// Clients see a click of buttons 0 and 2 on the release, and none after a long press.
void MakeClicks(uint32_t& flags)
{
    // The real press is dropped and put back on the release, so a short click shows nothing when
    // the button goes down and both bits when it comes up. Buttons 1 and 3 pass through unchanged.
    flags &= ~(POSITION_BUTTON0_PRESSED | POSITION_BUTTON2_PRESSED);
    if ((flags & POSITION_BUTTON0_LONG) != 0)
        flags &= ~(POSITION_BUTTON0_PRESSED | POSITION_BUTTON0_RELEASED);
    if ((flags & POSITION_BUTTON2_LONG) != 0)
        flags &= ~(POSITION_BUTTON2_PRESSED | POSITION_BUTTON2_RELEASED);
    if ((flags & POSITION_BUTTON0_RELEASED) != 0) flags |= POSITION_BUTTON0_PRESSED;
    if ((flags & POSITION_BUTTON2_RELEASED) != 0) flags |= POSITION_BUTTON2_PRESSED;
}

bool IsTakeData(uint32_t flags, int32_t probeType, const sLongPressState& state, uint32_t takeDataOnMouse)
{
    switch (probeType) {
        case PROBE_TYPE_NON_CONTACT:
            return (flags & POSITION_NON_CONTACT_EVENTS) != 0;
        case PROBE_TYPE_CONTACT: {
            // Sees the flags after MakeClicks, so setting 1, the press of button 0, gives its
            // trigger when the button is released. Setting 4 triggers on the press itself, since
            // button 1 is not rewritten.
            const uint32_t bit = TakeDataOnMouseBit(takeDataOnMouse);
            if (bit != 0 && (flags & bit) != 0) return true;
            // Holding a button gives a trigger in every sample of a long press.
            const int32_t held = state.lLongPressedButton;
            // Only the press settings 1, 4 and 16 repeat while held; the release settings 2, 8 and
            // 32 give no trigger during a long press.
            return (held == 0 && takeDataOnMouse == 1) || (held == 1 && takeDataOnMouse == 4) ||
                   (held == 2 && takeDataOnMouse == 16);
        }
        case PROBE_TYPE_CONTACT_2:
        case PROBE_TYPE_TRACKER_0:
        case PROBE_TYPE_TRACKER_1:
        case PROBE_TYPE_TRACKER_2:
        case PROBE_TYPE_TRACKER_3:
            return (flags & POSITION_PROBE_TRIGGER) != 0;
        case PROBE_TYPE_EXTERNAL_SCANNER:
            return (flags & POSITION_EXTERNAL_TRIGGER) != 0;
        case PROBE_TYPE_QZ_SCANNER:
        case PROBE_TYPE_BRX_SCANNER:
        case PROBE_TYPE_TRACKER_SCANNER:
            return (flags & POSITION_SCANNER_TRIGGER) != 0;
        default:
            return false;
    }
}

void PlayEventSounds(uint32_t flags, int32_t probeType, const sButtonContext& context)
{
    const sArmSettings& arm = context.arm;
    // Returns whether a sound was chosen, not whether it was heard: without a playSound function
    // the result is still true.
    const auto play = [&](uint32_t soundId) {
        if (soundId == kNoSound) return false;
        if (context.playSound) context.playSound(soundId);
        return true;
    };
    if (arm.bSoundOnEvent_Enabled) {
        bool played = false;
        if ((flags & POSITION_TAKE_DATA) != 0 &&
            (probeType == PROBE_TYPE_CONTACT_2 || probeType == PROBE_TYPE_CONTACT))
            played = play(arm.dwSoundOnEvent_EventEasyFlagSet_ContactProbes);
        else if ((flags & POSITION_SCANNING_STARTED) != 0)
            played = play(arm.dwSoundOnEvent_EventScanningStartFlagSet);
        else if ((flags & POSITION_SCANNING_STOPPED) != 0)
            played = play(arm.dwSoundOnEvent_EventScanningStopFlagSet);
        // A chosen sound ends the search, so one sample gives at most one sound here. Otherwise a
        // non-contact probe still gets its turn in the table below.
        if (played) return;
    }
    if (probeType != PROBE_TYPE_NON_CONTACT || (flags & POSITION_NON_CONTACT_SILENT) != 0) return;

    struct sEventSound {
        uint32_t dwBit;
        uint32_t dwSound;
        bool bNeedsSoundOnEvent;
    };
    constexpr sEventSound kSounds[] = {{0x8, 17, false},  {0x10, 18, true},  {0x20, 19, true},
                                       {0x40, 20, true},  {0x80, 21, false}, {0x100, 22, true},
                                       {0x200, 23, true}, {0x400, 24, true}};
    const uint32_t events = flags & context.dwSoundEventMask;
    // The first matching entry wins. Events 0x90 play sound 18 while sounds on events are enabled;
    // when they are disabled, the 0x10 entry is skipped and 0x80 plays sound 21.
    for (const sEventSound& sound : kSounds) {
        if (sound.bNeedsSoundOnEvent && !arm.bSoundOnEvent_Enabled) continue;
        if ((events & sound.dwBit) == 0) continue;
        play(sound.dwSound);
        return;
    }
}

}  // namespace

uint32_t TakeDataOnMouseBit(uint32_t takeDataOnMouse)
{
    switch (takeDataOnMouse) {
        case 1:
            return POSITION_BUTTON0_PRESSED;
        case 2:
            return POSITION_BUTTON0_RELEASED;
        case 4:
            return POSITION_BUTTON1_PRESSED;
        case 8:
            return POSITION_BUTTON1_RELEASED;
        case 16:
            return POSITION_BUTTON2_PRESSED;
        case 32:
            return POSITION_BUTTON2_RELEASED;
        default:
            return 0;
    }
}

// Compares with `lastButtons` without updating it, so the caller must pass the previous sample's
// buttons each time. Presses, clicks and long presses are worked out for an invalid position too;
// frames, triggers and event sounds need a valid one.
void ProcessArmButtons(sMachineState& record, const uint8_t (&lastButtons)[4], sLongPressState& longPress,
                       const sButtonContext& context)
{
    sPositionRecord& position = record.Position;
    const int32_t probeType = record.ProbeInfo.nProbeType;
    const uint32_t takeDataOnMouse = context.arm.dwTakeDataOnMouse;
    uint32_t flags = position.dwPositionFlags;
    const bool valid = (flags & POSITION_VALID) != 0;

    for (std::size_t i = 0; i < std::size(lastButtons); ++i)
        if (position.btButtons[i] != lastButtons[i])
            flags |= position.btButtons[i] != 0 ? kPressed[i] : kReleased[i];

    if (valid) {
        // Tested before MakeClicks, so the frame belongs to the moment the button really moved.
        // With a contact probe and setting 1, it is captured on the press, while the data trigger
        // follows on the release.
        const uint32_t captureBit = FrameCaptureBit(probeType, takeDataOnMouse);
        if (captureBit != 0 && (flags & captureBit) != 0 && context.captureFrame) context.captureFrame();
    }

    if (context.arm.bManageLongPressOnArmButtons) TrackLongPress(flags, probeType, longPress, context);

    MakeClicks(flags);
    // Placed between the clicks and the trigger test, so in this mode a click of button 0 or 2
    // reaches neither clients nor the trigger. The bits of buttons 1 and 3 stay.
    if (position.dwScannerMode == kScannerModeAutoExposure)
        flags &= ~(POSITION_BUTTON0_PRESSED | POSITION_BUTTON2_PRESSED | POSITION_BUTTON0_RELEASED |
                   POSITION_BUTTON2_RELEASED | POSITION_BUTTON0_LONG | POSITION_BUTTON2_LONG);

    if (valid) {
        // Set before the sounds are chosen, because PlayEventSounds reads this bit for the contact
        // probes.
        if (IsTakeData(flags, probeType, longPress, takeDataOnMouse)) flags |= POSITION_TAKE_DATA;
        if (IsCurrentArmType(context.lMoverType)) PlayEventSounds(flags, probeType, context);
    }
    position.dwPositionFlags = flags;
}
