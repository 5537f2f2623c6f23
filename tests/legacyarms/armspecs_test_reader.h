#pragma once
// The tests' own reader and writer of the older arm's armspecs package, written
// from its definition apart from the program's: a u32 file count, then per file
// a u32 size, a zero-terminated name and the bytes, zlib-compressed, followed by
// the CRC-16/MODBUS of the compressed body as 4 little-endian bytes.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace armspecstest {

using NamedFile = std::pair<std::string, std::string>;

inline std::vector<std::byte> BytesOf(std::string_view text)
{
    const auto* data = reinterpret_cast<const std::byte*>(text.data());
    return {data, data + text.size()};
}

inline uint16_t ModbusCrc(const std::vector<std::byte>& bytes)
{
    uint32_t crc = 0xFFFF;
    for (const std::byte b : bytes) {
        crc ^= std::to_integer<uint32_t>(b);
        for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ ((crc & 1) != 0 ? 0xA001u : 0u);
    }
    return static_cast<uint16_t>(crc);
}

inline void PutLe32(std::vector<std::byte>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::byte>(value >> (8 * i)));
}

inline uint32_t GetLe32(const std::vector<std::byte>& in, std::size_t at)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | std::to_integer<uint32_t>(in.at(at + static_cast<std::size_t>(i)));
    return value;
}

// A file set built by hand; `count` other than the number of files when given.
inline std::vector<std::byte> FileSet(const std::vector<NamedFile>& files, uint32_t count = UINT32_MAX)
{
    std::vector<std::byte> set;
    PutLe32(set, count == UINT32_MAX ? static_cast<uint32_t>(files.size()) : count);
    for (const auto& [name, data] : files) {
        PutLe32(set, static_cast<uint32_t>(data.size()));
        const std::vector<std::byte> n = BytesOf(name);
        set.insert(set.end(), n.begin(), n.end());
        set.push_back(std::byte{0});
        const std::vector<std::byte> d = BytesOf(data);
        set.insert(set.end(), d.begin(), d.end());
    }
    return set;
}

// The file set compressed and closed with its CRC.
inline std::vector<std::byte> Package(const std::vector<std::byte>& set)
{
    uLongf length = compressBound(static_cast<uLong>(set.size()));
    std::vector<std::byte> body(length);
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(body.data()), &length,
                       reinterpret_cast<const Bytef*>(set.data()), static_cast<uLong>(set.size())),
              Z_OK);
    body.resize(length);
    PutLe32(body, ModbusCrc(body));
    return body;
}

// The files of a package; a failed expectation when it does not decode.
inline std::vector<NamedFile> Decode(const std::vector<std::byte>& package)
{
    std::vector<NamedFile> files;
    if (package.size() < 4) {
        ADD_FAILURE() << "no package";
        return files;
    }
    const std::vector<std::byte> body(package.begin(), package.end() - 4);
    EXPECT_EQ(GetLe32(package, package.size() - 4), ModbusCrc(body));
    std::vector<std::byte> set(64u << 20);
    uLongf length = set.size();
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(set.data()), &length,
                         reinterpret_cast<const Bytef*>(body.data()), static_cast<uLong>(body.size())),
              Z_OK);
    set.resize(length);
    const uint32_t count = GetLe32(set, 0);
    std::size_t at = 4;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t size = GetLe32(set, at);
        at += 4;
        std::string name(reinterpret_cast<const char*>(set.data() + at));
        at += name.size() + 1;
        EXPECT_LE(at + size, set.size());
        files.emplace_back(name, std::string(reinterpret_cast<const char*>(set.data() + at), size));
        at += size;
    }
    EXPECT_EQ(at, set.size());
    return files;
}

}  // namespace armspecstest
