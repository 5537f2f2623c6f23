#pragma once
// The tracker's reflector and tip-adapter lists as the mover and the widget read
// them: a tip adapter item is {i32 id, 32 wide characters of name, f64 first
// measure, f64 second measure}.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "trackerlink/mx_receive.h"

struct sMXTipAdapter {
    int32_t lId = 0;
    std::string sName;
    double dMeasure1 = 0;  // the tip's diameter, mm
    double dMeasure2 = 0;  // its qualification value
};

// The item's fields; none when the item is too short to hold them.
std::optional<sMXTipAdapter> ReadTipAdapter(const sMXTipAdapterItem& item);
std::vector<sMXTipAdapter> ReadTipAdapters(const std::vector<sMXTipAdapterItem>& items);

std::optional<sMXReflectorItem> FindReflector(const std::vector<sMXReflectorItem>& reflectors, int32_t id);
std::optional<sMXTipAdapter> FindTipAdapter(const std::vector<sMXTipAdapterItem>& items, int32_t id);

// The ball diameter of a reflector type in mm: 38.1 for types 5 and 7, 12.7 for
// 6, 8 and 9, else 0.
double ReflectorDiameter(int32_t type);
