#pragma once
// The tracker widget bar's template: 417 x 168 dialog units in 8-point Arial,
// the place of every control in dialog units, and how the controls follow the
// bar when it is resized (the status, the three lists and the command result
// stretch with its width, the command result also with its height; the rest
// stay where they are).

#include <QRect>
#include <QSize>
#include <cstdint>
#include <span>

namespace ui {

inline constexpr QSize kMXBarUnits{417, 168};
inline constexpr const char* kMXBarFontFamily = "Arial";
inline constexpr int kMXBarFontPoints = 8;

// The labels' ids (the other controls' ids are eMXWidgetControl's).
inline constexpr int32_t kMXLabelStatus = 1085;
inline constexpr int32_t kMXLabelModes = 1030;
inline constexpr int32_t kMXLabelReflectors = 1029;
inline constexpr int32_t kMXLabelTips = 1031;
inline constexpr int32_t kMXLabelCommandResult = 1082;

struct sMXBarPlace {
    int32_t nId;
    QRect units;  // x, y, width, height in dialog units
};

struct sMXBarAnchor {
    int32_t nId;
    uint32_t dwFlags;  // cDialogResizer's anchor fields
};

std::span<const sMXBarPlace> MXBarPlaces();
std::span<const sMXBarAnchor> MXBarAnchors();

}  // namespace ui
