#pragma once
// What the second version of the settings requests reads and writes through the
// scanner of the mounted scanner probe.
// Each operation returns a result code (0 success). Value lists and records are
// handed out as bytes in their wire layouts.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/result_codes.h"

inline constexpr std::size_t kScannerValueEntrySize = 96;
inline constexpr std::size_t kKeyStoneSize = 48;
inline constexpr std::size_t kKeyStoneV2Size = 104;

using sScannerValueEntryBytes = std::array<std::byte, kScannerValueEntrySize>;

class ISettingsScanner {
public:
    virtual ~ISettingsScanner() = default;
    virtual ResultCode GetAvailableModes(std::vector<sScannerValueEntryBytes>& entries) = 0;
    virtual ResultCode GetAvailableModeParameters(std::vector<sScannerValueEntryBytes>& entries) = 0;
    virtual ResultCode GetAvailableSensitivities(std::vector<sScannerValueEntryBytes>& entries) = 0;
    virtual ResultCode GetAvailableFilterTypes(std::vector<sScannerValueEntryBytes>& entries) = 0;
    virtual ResultCode GetCurrentMode(int32_t& mode) = 0;
    virtual ResultCode GetCurrentSensitivity(int32_t& sensitivity) = 0;
    virtual ResultCode GetCurrentFilterValue(int32_t filter, int32_t& value) = 0;
    virtual ResultCode GetSystemCapabilities(int32_t& capabilities) = 0;
    virtual ResultCode GetModeParameter(int32_t parameter1, int32_t parameter2,
                                        std::array<std::byte, 8>& value) = 0;
    virtual ResultCode GetMaxKeyStone(std::array<std::byte, kKeyStoneSize>& keyStone) = 0;
    virtual ResultCode GetCurrentKeyStone(std::array<std::byte, kKeyStoneSize>& keyStone) = 0;
    virtual ResultCode GetMaxKeyStoneV2(std::array<std::byte, kKeyStoneV2Size>& keyStone) = 0;
    virtual ResultCode GetCurrentKeyStoneV2(std::array<std::byte, kKeyStoneV2Size>& keyStone) = 0;
    virtual ResultCode SetCurrentMode(int32_t mode) = 0;
    virtual ResultCode SetCurrentSensitivity(int32_t sensitivity) = 0;
    virtual ResultCode SetCurrentFilterValue(int32_t filter, int32_t value) = 0;
};
