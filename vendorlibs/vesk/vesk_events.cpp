// Buttons, armed events, points and counters. An armed library catches the first
// button press after arming (a button down now that was up at the last look) as
// the event: the arm's sample of that moment, with the readings asked for.
#include <algorithm>

#include "vendorlibs/vesk/vesk.h"
#include "vendorlibs/vesk/vesk_state.h"

namespace vesk {
namespace {

constexpr uint32_t kAllButtons = 0x7;
constexpr int32_t kAllButtonsIndex = 5;

// The live sample; catches the event when one is armed and a button went down.
sVeskSample LookAtArm(sLibraryState& state, IVeskArm& arm)
{
    sVeskSample sample = arm.Sample();
    const uint32_t pressed = sample.dwButtons & ~state.dwLastButtons & kAllButtons;
    state.dwLastButtons = sample.dwButtons;
    if (state.nArmedReadings > 0 && !state.event && pressed != 0)
        state.event = sEvent{sample, state.nArmedReadings};
    return sample;
}

// How many axes fit in the counters: the temperature, then `readings` per axis.
int CounterAxes(IVeskArm& arm, int readings)
{
    const int axes = static_cast<int>(std::min<uint32_t>(arm.Info().dwCounters, kVeskMaxAxes));
    return std::min(axes, (kVeskCounterValues - 1) / readings);
}

}  // namespace
}  // namespace vesk

using vesk::State;

extern "C" {

int32_t veskButtonState(int32_t button, int32_t latched)
{
    if (button != vesk::kAllButtonsIndex && (button < 0 || button > 2)) return vesk::kInvalidArgument;
    return vesk::CallArm("veskButtonState", [&](vesk::sLibraryState& state, IVeskArm& arm) {
        uint32_t buttons = vesk::LookAtArm(state, arm).dwButtons;
        if (latched != 0) buttons = state.event ? state.event->sample.dwButtons : 0;
        if (button == vesk::kAllButtonsIndex) return static_cast<int32_t>(buttons & vesk::kAllButtons);
        return static_cast<int32_t>((buttons >> button) & 1);
    });
}

int32_t veskSetEvents(int32_t readings)
{
    return vesk::CallArm("veskSetEvents", [readings](vesk::sLibraryState& state, IVeskArm& arm) {
        if (readings < 1 || readings > kVeskMaxReadings) return vesk::kInvalidArgument;
        const sVeskSample live = arm.Sample();
        if (live.bOverLimit) return kVeskEncoderOverLimit;
        state.nArmedReadings = readings;
        state.event.reset();
        state.dwLastButtons = live.dwButtons;
        return 0;
    });
}

int32_t veskResetEvents()
{
    return vesk::CallArm("veskResetEvents", [](vesk::sLibraryState& state, IVeskArm&) {
        state.nArmedReadings = 0;
        state.event.reset();
        return 0;
    });
}

int32_t veskPoint(double* point, double* extra, int32_t latched)
{
    if (point == nullptr || extra == nullptr) return vesk::kInvalidArgument;
    return vesk::CallArm("veskPoint", [&](vesk::sLibraryState& state, IVeskArm& arm) {
        sVeskSample sample = vesk::LookAtArm(state, arm);
        if (latched != 0) {
            if (!state.event) return vesk::kNoEvent;
            sample = state.event->sample;
        }
        std::copy(sample.dPoint.begin(), sample.dPoint.end(), point);
        std::copy(sample.dExtra.begin(), sample.dExtra.end(), extra);
        return 0;
    });
}

int32_t veskLatchCounter(double* counters, double* extra, int32_t latched)
{
    if (counters == nullptr || extra == nullptr) return vesk::kInvalidArgument;
    return vesk::CallArm("veskLatchCounter", [&](vesk::sLibraryState& state, IVeskArm& arm) {
        sVeskSample sample = vesk::LookAtArm(state, arm);
        int readings = 1;
        if (latched != 0) {
            if (!state.event) return vesk::kNoEvent;
            sample = state.event->sample;
            readings = state.event->nReadings;
        }
        std::fill(counters, counters + kVeskCounterValues, 0.0);
        counters[0] = sample.dTemperature;
        const int axes = vesk::CounterAxes(arm, readings);
        for (int axis = 0; axis < axes; ++axis)
            for (int reading = 0; reading < readings; ++reading)
                counters[1 + axis * readings + reading] = sample.lCounts[axis][reading];
        std::copy(sample.dExtra.begin(), sample.dExtra.end(), extra);
        return 0;
    });
}

}  // extern "C"
