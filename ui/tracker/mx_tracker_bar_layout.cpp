/*
 * Keeps the fixed tables that place the tracker bar's controls and say which of them stretch, and
 * hands them out as read-only spans. The bar looks a control up by id when it creates it, and
 * passes the anchors to its resizer during initialisation. Both tables are constants with static
 * storage, so a span stays valid for the whole run.
 */
#include "ui/tracker/mx_tracker_bar_layout.h"

#include <array>

#include "trackers/mx_tracker_widget_logic.h"

namespace ui {

namespace {

// Stretch across (3 << 6) and stay down (1 << 4); stretch both ways.
constexpr uint32_t kMXStretchAcross = 208;
// 240 is (3 << 6) + (3 << 4), so the lower field holds 3 where 208 holds 1.
constexpr uint32_t kMXStretchBoth = 240;

// Labels in the first column, their fields beside them; three rows of buttons;
// the command result fills the bottom.
constexpr std::array kMXPlaces{
    sMXBarPlace{kMXLabelStatus, {7, 9, 64, 8}},
    sMXBarPlace{MXW_Status, {74, 7, 336, 12}},
    sMXBarPlace{kMXLabelModes, {7, 25, 64, 8}},
    sMXBarPlace{MXW_MeasurementModes, {74, 23, 336, 12}},
    sMXBarPlace{kMXLabelReflectors, {7, 41, 64, 8}},
    sMXBarPlace{MXW_Reflectors, {74, 39, 336, 12}},
    sMXBarPlace{kMXLabelTips, {7, 57, 64, 8}},
    sMXBarPlace{MXW_TipAdapters, {74, 55, 336, 12}},
    sMXBarPlace{MXW_BirthBath, {7, 73, 110, 14}},
    sMXBarPlace{MXW_Initialize, {122, 73, 110, 14}},
    sMXBarPlace{MXW_MeasureStationary, {237, 73, 110, 14}},
    sMXBarPlace{MXW_StartContinuous, {7, 91, 110, 14}},
    sMXBarPlace{MXW_StopMeasurement, {122, 91, 110, 14}},
    sMXBarPlace{MXW_DisplayRTPos, {237, 91, 120, 14}},
    sMXBarPlace{MXW_LeftClick, {7, 109, 110, 14}},
    sMXBarPlace{MXW_MiddleClick, {122, 109, 110, 14}},
    sMXBarPlace{MXW_RightClick, {237, 109, 110, 14}},
    sMXBarPlace{kMXLabelCommandResult, {7, 129, 64, 8}},
    sMXBarPlace{MXW_CommandResult, {74, 127, 336, 34}},
};

// The command result ends at 74 + 336 = 410 across and 127 + 34 = 161 down, which leaves 7 units
// to the bar's edges.
constexpr std::array kMXAnchors{
    sMXBarAnchor{MXW_Status, kMXStretchAcross},      sMXBarAnchor{MXW_CommandResult, kMXStretchBoth},
    sMXBarAnchor{MXW_Reflectors, kMXStretchAcross},  sMXBarAnchor{MXW_MeasurementModes, kMXStretchAcross},
    sMXBarAnchor{MXW_TipAdapters, kMXStretchAcross},
};

}  // namespace

std::span<const sMXBarPlace> MXBarPlaces()
{
    return kMXPlaces;
}

std::span<const sMXBarAnchor> MXBarAnchors()
{
    return kMXAnchors;
}

}  // namespace ui
