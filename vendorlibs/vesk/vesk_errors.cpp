/*
 * Maps result codes to fixed texts by a linear search; the texts are string literals, so callers
 * must not free them.
 */
#include "vendorlibs/vesk/vesk.h"
#include "vendorlibs/vesk/vesk_state.h"

namespace {

struct sVeskErrorText {
    int32_t code;
    const char16_t* text;
};

constexpr sVeskErrorText kVeskErrorTexts[] = {
    {0, u"No error"},
    {vesk::kNoArm, u"No arm answers"},
    {vesk::kNotConnected, u"Arm not connected"},
    {vesk::kInvalidArgument, u"Invalid argument"},
    {vesk::kNoEvent, u"No event recorded"},
    {vesk::kUnknownFunction, u"Unknown function"},
    {kVeskEncoderOverLimit, u"Encoder over limit"},
    {kVeskNoNewVideoPoints, u"No new video probe points"},
    {kVeskVideoPointsDropped, u"Video probe points dropped"},
};

}  // namespace

extern "C" const char16_t* veskGetErrorMessage(int32_t code)
{
    for (const sVeskErrorText& entry : kVeskErrorTexts)
        if (entry.code == code) return entry.text;
    // Codes outside the table get this text, so the result is never null and can be shown without
    // a check.
    return u"Unknown error";
}
