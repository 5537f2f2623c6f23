#pragma once
// The armspecs package that the older arm keeps in its armspecs area: the file
// set (u32 count, then per file a u32 size, a zero-terminated ANSI name relative
// to the suite folder that begins with a backslash, and the bytes), compressed
// with zlib, followed by the CRC-16/MODBUS of the compressed body as a 32-bit
// little-endian value.
//
// Reading trusts nothing: the CRC, the inflation and every entry are checked in
// memory before a caller writes a file, each size is bounded by the bytes left,
// and only names "\armdata\F", "\armdata.s6x\F" and "\Calibrat\F" with F a plain
// file name are taken.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Bounds of a package read from the arm, far above any real armspecs set (a few
// hundred kilobytes): a larger file set, or a larger file in it, is refused
// before it is inflated further or written.
inline constexpr std::size_t kMaxArmspecsFileSet = 16 * 1024 * 1024;
inline constexpr std::size_t kMaxArmspecsFile = 8 * 1024 * 1024;

struct sArmspecsEntry {
    std::string strName;  // as stored: "\armdata\armspecs"
    std::vector<std::byte> data;
    bool operator==(const sArmspecsEntry&) const = default;
};

// Where a stored name belongs: the working folder ("armdata", "armdata.s6x" or
// "calibrat") and the file name; false for any other name.
bool SplitArmspecsName(const std::string& name, std::string& folder, std::string& file);

// CRC-16/MODBUS: reflected polynomial 0xA001, register preset 0xFFFF, no final XOR.
uint16_t ArmspecsCrc(std::span<const std::byte> bytes);

// The file set of the entries, in their order.
std::vector<std::byte> PackArmspecsFiles(const std::vector<sArmspecsEntry>& entries);
// The file set compressed at zlib's default level with its CRC appended; false
// when zlib fails.
bool MakeArmspecsPackage(std::span<const std::byte> fileSet, std::vector<std::byte>& package);

// The entries of a package (a compressed body when `compressed`); false with the
// reason in `error` when the package is refused, also when its file set or one of
// its files is larger than the bounds above.
bool ReadArmspecsPackage(std::span<const std::byte> package, bool compressed,
                         std::vector<sArmspecsEntry>& entries, std::string& error);
