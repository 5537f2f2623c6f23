#pragma once
// Intel HEX firmware images for the arm's USB microcontroller: a 64 KiB image and
// the list of its segments (runs of contiguous data of at most 4096 bytes, at most
// 4096 of them).
//
// Lines begin with ":" and come in two layouts: compact (":10000000...") and
// spaced (": 10 0000 00 ...", a blank after the colon and between count, address,
// type and data). Every record's checksum is checked; data records must stay
// inside the image (16-bit addresses). Every other record type, the extended
// address records among them, is read and has no effect: the microcontroller's
// memory has no room above 64 KiB for a base to point to. The file must end with
// an end record. A file that breaks a rule is refused as a whole.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t kHexImageSize = 0x10000;
inline constexpr std::size_t kHexMaxSegmentBytes = 4096;
inline constexpr std::size_t kHexMaxSegments = 4096;

struct sHexSegment {
    uint16_t start = 0;
    uint16_t length = 0;
    bool operator==(const sHexSegment&) const = default;
};

struct sHexImage {
    std::vector<uint8_t> image = std::vector<uint8_t>(kHexImageSize);
    std::vector<sHexSegment> segments;

    std::span<const uint8_t> Bytes(const sHexSegment& segment) const
    {
        return std::span(image).subspan(segment.start, segment.length);
    }
};

// Parses HEX text into `hex` (which starts empty); the number of data bytes read,
// 0 with `error` telling why when the text is refused (a file without data too).
std::size_t LoadHexText(std::string_view text, sHexImage& hex, std::string& error);
// The same for a file; a file that cannot be read is refused.
std::size_t LoadHexFile(const std::filesystem::path& path, sHexImage& hex, std::string& error);
