#pragma once
// The older arm's small conversions: battery and board temperature from the raw
// readings, the calibration date text, the probe id texts, the speaker's sounds
// and the old probe types.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/clock.h"

// Battery charge in percent, within 0-100.
uint8_t TaveroBatteryPercent(int32_t reading, int32_t armModel);
// Board temperature in 0.5 degree steps from the four raw readings; 255 when unknown.
uint8_t TaveroBoardTemperature(const std::array<int16_t, 4>& readings, int32_t armModel);
// "month/day/year" (two-digit year after 2000); when the arm's text has no "/",
// the "LastCal=" line of the armspecs header. Missing parts give 0.
platform::SystemTime ParseTaveroCalibrationDate(const std::string& armText, const std::string& header);
// Upper-cased, each character a 4-bit digit, most significant first.
uint64_t ParseHexProbeId(std::string text);
// The eight id bytes as "%02X" each, first byte first.
std::string FormatOneWireId(const std::array<uint8_t, 8>& id);

struct sTaveroSound {
    uint32_t dwFrequency;
    uint32_t dwDuration;
};
// Sounds 1-7 of the speaker; none for other ids.
std::optional<sTaveroSound> TaveroSound(uint32_t id);

struct sOldProbeType {
    int32_t nOldType;
    const char* szName;
    int32_t nProbeType;  // eProbeType
};
// The row of an old probe type (PTYP); none when unknown.
std::optional<sOldProbeType> FindOldProbeType(int32_t oldType);
