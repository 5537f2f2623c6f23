#pragma once
// The payloads of requests 2015 and 2016 (second-version settings) as a client
// sends them.

#include <cstdint>
#include <cstring>
#include <vector>

#include "service/main_thread/setting_records.h"

namespace servertest {

// The header of second-version setting `id`, then `value`.
inline std::vector<uint8_t> SettingV2(int32_t id, const std::vector<uint8_t>& value = {})
{
    sKeltSettingV2Header header{};
    header.lSettingId = id;
    std::vector<uint8_t> bytes(sizeof header);
    std::memcpy(bytes.data(), &header, sizeof header);
    bytes.insert(bytes.end(), value.begin(), value.end());
    return bytes;
}

// A 32-bit value as the setting's value.
inline std::vector<uint8_t> IntValue(int32_t value)
{
    std::vector<uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

}  // namespace servertest
