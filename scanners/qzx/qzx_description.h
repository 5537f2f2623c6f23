#pragma once
// The fields of the scanner description block (304 bytes) that the QZx driver
// fills: the valid byte, three version texts, the camera's serial words and the
// sensor type (the camera's product id), at the offsets the mover and the clients
// read them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "scanners/scanner_services.h"

namespace qzx {

using sDescription = std::array<std::byte, scanners::kScannerDescriptionSize>;

inline constexpr std::size_t kValidOffset = 0;
inline constexpr std::size_t kHeadersVersionOffset = 1;  // 40 characters and a terminator
inline constexpr std::size_t kLibraryVersionOffset = 42;
inline constexpr std::size_t kSensorVersionOffset = 83;  // 80 characters and a terminator
inline constexpr std::size_t kSerialOffset = 164;        // three u32
inline constexpr std::size_t kSensorTypeOffset = 300;
inline constexpr std::size_t kShortTextChars = 40;
inline constexpr std::size_t kLongTextChars = 80;

// Writes `text`, cut to `maxChars`, with its terminator.
void PutText(sDescription& block, std::size_t offset, std::size_t maxChars, std::string_view text);
std::string_view GetText(const sDescription& block, std::size_t offset);
void PutInt(sDescription& block, std::size_t offset, uint32_t value);
uint32_t GetInt(const sDescription& block, std::size_t offset);

}  // namespace qzx
