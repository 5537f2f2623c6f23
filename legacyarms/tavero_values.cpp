/*
 * Converts raw readings, texts and numbers of the older arm into plain values. The functions share
 * no state and do not call each other, so their order of use is free. Input that does not fit
 * raises no error: it gives 255, an empty optional, or a number built from whatever was there.
 */
#include "legacyarms/tavero_values.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/format.h"

uint8_t TaveroBatteryPercent(int32_t reading, int32_t armModel)
{
    if (armModel == 7 || reading > 3260) return 100;
    const double percent = (3260.0 - reading) / 260.0 * 100.0;
    // Below 3000 the formula passes 100, so the clamp also keeps the cast in range.
    return static_cast<uint8_t>(std::clamp(percent, 0.0, 100.0));
}

uint8_t TaveroBoardTemperature(const std::array<int16_t, 4>& readings, int32_t armModel)
{
    double sum = 0;
    for (int16_t reading : readings) sum += reading;
    // Works in half degrees, so the limits 20 and 60 below mean 10 and 30 degrees. Four readings
    // of 2400 give about 26.6, returned as 26, which is 13 degrees.
    const double t = (sum * 0.25 / 1365.33 * 5 / 5.25 - 1.375) / 0.0225 * 2;
    if (armModel == 7 || t < 20 || t > 60) return 255;
    return static_cast<uint8_t>(t);
}

platform::SystemTime ParseTaveroCalibrationDate(const std::string& armText, const std::string& header)
{
    std::string text = armText;
    if (text.find('/') == std::string::npos) {
        text.clear();
        if (const auto start = header.find("LastCal="); start != std::string::npos) {
            const auto from = start + 8;
            // Without a line end, find gives npos and the count becomes huge, so substr takes the
            // rest of the header.
            text = header.substr(from, header.find('\n', from) - from);
        }
    }
    const auto first = text.find('/');
    const auto second = first == std::string::npos ? std::string::npos : text.find('/', first + 1);
    auto number = [](const std::string& part) {
        return static_cast<int>(std::strtol(part.c_str(), nullptr, 10));
    };
    // "3/15/21" gives month 3, day 15 and year 2021; an empty text gives month 0, day 0 and year
    // 2000.
    const int month = number(text.substr(0, first));
    const int day = first == std::string::npos ? 0 : number(text.substr(first + 1, second - first - 1));
    const int year = second == std::string::npos ? 0 : number(text.substr(second + 1));
    platform::SystemTime date{};
    date.wMonth = static_cast<uint16_t>(month);
    date.wDay = static_cast<uint16_t>(day);
    date.wYear = static_cast<uint16_t>(year + 2000);
    date.wDayOfWeek = 0;
    return date;
}

uint64_t ParseHexProbeId(std::string text)
{
    uint64_t id = 0;
    for (char c : text) {
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const int digit = upper >= 'A' ? upper - 'A' + 10 : upper - '0';
        // No character is skipped, so a space counts as digit 0. Beyond 16 characters the first
        // digits are shifted out.
        id = (id << 4) | (static_cast<uint64_t>(digit) & 0xF);
    }
    return id;
}

std::string FormatOneWireId(const std::array<uint8_t, 8>& id)
{
    std::string text;
    for (uint8_t byte : id) text += platform::Format("%02X", byte);
    return text;
}

std::optional<sTaveroSound> TaveroSound(uint32_t id)
{
    static constexpr std::array<sTaveroSound, 7> sounds = {
        {{420, 100}, {1000, 250}, {1500, 100}, {620, 100}, {800, 50}, {420, 800}, {800, 100}}};
    // Id 0 must be refused here, because id - 1 would wrap round.
    if (id < 1 || id > sounds.size()) return std::nullopt;
    return sounds[id - 1];
}

std::optional<sOldProbeType> FindOldProbeType(int32_t oldType)
{
    static constexpr std::array<sOldProbeType, 7> table = {{{0, "No Probe", 0},
                                                            {1, "Hard probe", 2},
                                                            {2, "Tube probe", 1},
                                                            {256, "Power Probe", 0},
                                                            {1024, "Touch Probe", 0},
                                                            {2048, "TP-20", 10},
                                                            {128, "Scanner", 0}}};
    // Old types are sparse, so rows are searched by value, not indexed.
    for (const sOldProbeType& row : table)
        if (row.nOldType == oldType) return row;
    return std::nullopt;
}
