/*
 * Turns armspecs entries into one checksummed byte block and back. Packing runs in two steps: the
 * entries are flattened into a file set, then that set is compressed and its CRC appended. Reading
 * goes the other way and checks the CRC before it inflates or parses anything. Both directions
 * share the little-endian helpers and the CRC routine, so a change to either alters the format for
 * writer and reader alike.
 */
#include "legacyarms/tavero_armspecs_package.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace {

constexpr std::size_t kArmspecsCrcBytes = 4;
// The first output buffer of the inflation; it doubles as the body needs.
constexpr std::size_t kArmspecsInflateStart = 100000;

struct sArmspecsFolderName {
    std::string_view stored;  // "\armdata\"
    std::string_view working;
};
// The closing backslash is part of each prefix, so "\armdata\" cannot match a name under
// "\armdata.s6x\" and the order of the rows does not matter. The stored "\Calibrat\" maps to a
// lower-case working folder.
constexpr std::array<sArmspecsFolderName, 3> kArmspecsFolders{{
    {"\\armdata\\", "armdata"},
    {"\\armdata.s6x\\", "armdata.s6x"},
    {"\\Calibrat\\", "calibrat"},
}};

void AppendU32(std::vector<std::byte>& out, uint32_t value)
{
    // Lowest byte first: 0x1234 is appended as 34 12 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::byte>((value >> (8 * i)) & 0xFF));
}

// Needs at least four bytes; callers check the length first.
uint32_t ReadU32(std::span<const std::byte> bytes)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | std::to_integer<uint32_t>(bytes[static_cast<std::size_t>(i)]);
    return value;
}

// Refusing separators, colons and the dot names keeps a file directly inside its working folder.
bool IsPlainFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("\\/:") == std::string_view::npos;
}

// The whole zlib stream inflated into a buffer that grows as it needs.
bool InflateArmspecsBody(std::span<const std::byte> body, std::vector<std::byte>& out, std::string& error)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        error = "zlib inflateInit failed";
        return false;
    }
    out.assign(kArmspecsInflateStart, std::byte{0});
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(body.data()));
    stream.avail_in = static_cast<uInt>(body.size());
    int status = Z_OK;
    while (status == Z_OK) {
        // The buffer grows only once it is full: 100000, 200000 and so on to 12800000, after which
        // doubling is capped at 16777216. A stream that has filled that size without ending is
        // refused.
        if (stream.total_out == out.size()) {
            if (out.size() >= kMaxArmspecsFileSet) {
                inflateEnd(&stream);
                out.clear();
                error = "the body inflates to more than " + std::to_string(kMaxArmspecsFileSet) + " bytes";
                return false;
            }
            out.resize(std::min(out.size() * 2, kMaxArmspecsFileSet));
        }
        // Growing may move the buffer, so the output pointer is worked out afresh from total_out
        // on each pass.
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + stream.total_out);
        stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
        status = inflate(&stream, Z_NO_FLUSH);
        // Out of input before the stream's end: the body is cut short.
        if (status == Z_BUF_ERROR && stream.avail_in == 0) break;
        // With input left over, this status only means that no progress was possible for now, so
        // the loop continues. The break above keeps the error status, which makes the check after
        // the loop fail.
        if (status == Z_BUF_ERROR) status = Z_OK;
    }
    out.resize(stream.total_out);
    inflateEnd(&stream);
    if (status != Z_STREAM_END) {
        error = "the body does not inflate (zlib " + std::to_string(status) + ")";
        return false;
    }
    return true;
}

// Entries are added as they are parsed, so after a false result the list may hold the ones before
// the bad entry. Use it only on true.
bool ReadArmspecsFileSet(std::span<const std::byte> set, std::vector<sArmspecsEntry>& entries,
                         std::string& error)
{
    entries.clear();
    if (set.size() < 4) {
        error = "the file set has no count";
        return false;
    }
    const uint32_t count = ReadU32(set);
    std::size_t at = 4;
    for (uint32_t i = 0; i < count; ++i) {
        if (set.size() - at < 4) {
            error = "entry " + std::to_string(i) + " has no size";
            return false;
        }
        const uint32_t size = ReadU32(set.subspan(at));
        at += 4;
        const auto* name = reinterpret_cast<const char*>(set.data() + at);
        // The search for the terminator stops at the end of the set. A length equal to the bytes
        // left means no terminator was found, which also covers a set that ends right after the
        // size.
        const std::size_t length = ::strnlen(name, set.size() - at);
        if (length == set.size() - at) {
            error = "entry " + std::to_string(i) + " has no name";
            return false;
        }
        sArmspecsEntry entry;
        entry.strName.assign(name, length);
        at += length + 1;
        std::string folder, file;
        if (!SplitArmspecsName(entry.strName, folder, file)) {
            error = "entry " + std::to_string(i) + " has the name '" + entry.strName + "'";
            return false;
        }
        if (size > kMaxArmspecsFile) {
            error =
                "entry '" + entry.strName + "' is larger than " + std::to_string(kMaxArmspecsFile) + " bytes";
            return false;
        }
        // Comparing with the bytes left, not adding size to the position, cannot overflow; the
        // position never passes the end of the set.
        if (size > set.size() - at) {
            error = "entry '" + entry.strName + "' is larger than the bytes left";
            return false;
        }
        entry.data.assign(set.begin() + static_cast<std::ptrdiff_t>(at),
                          set.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
        entries.push_back(std::move(entry));
    }
    return true;
}

}  // namespace

// Matching is case-sensitive: "\Calibrat\x" gives "calibrat" and "x", while "\calibrat\x" is
// refused. The outputs are left untouched on false.
bool SplitArmspecsName(const std::string& name, std::string& folder, std::string& file)
{
    for (const sArmspecsFolderName& known : kArmspecsFolders) {
        if (name.compare(0, known.stored.size(), known.stored) != 0) continue;
        const std::string_view rest = std::string_view(name).substr(known.stored.size());
        if (!IsPlainFileName(rest)) return false;
        folder = known.working;
        file = rest;
        return true;
    }
    return false;
}

// An empty span gives the preset, 0xFFFF.
uint16_t ArmspecsCrc(std::span<const std::byte> bytes)
{
    uint16_t crc = 0xFFFF;
    for (const std::byte b : bytes) {
        crc ^= std::to_integer<uint16_t>(b);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) != 0 ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

// An entry "\armdata\a" with two data bytes packs to 21 bytes: 4 for the count, 4 for the size, 11
// for the name with its terminator and 2 for the data. Names are not checked here, though the
// reader refuses those that SplitArmspecsName does not accept.
std::vector<std::byte> PackArmspecsFiles(const std::vector<sArmspecsEntry>& entries)
{
    std::vector<std::byte> set;
    AppendU32(set, static_cast<uint32_t>(entries.size()));
    for (const sArmspecsEntry& entry : entries) {
        AppendU32(set, static_cast<uint32_t>(entry.data.size()));
        const auto* name = reinterpret_cast<const std::byte*>(entry.strName.c_str());
        set.insert(set.end(), name, name + entry.strName.size() + 1);
        set.insert(set.end(), entry.data.begin(), entry.data.end());
    }
    return set;
}

bool MakeArmspecsPackage(std::span<const std::byte> fileSet, std::vector<std::byte>& package)
{
    // compressBound gives the worst-case size. compress2 takes it as the capacity and overwrites
    // it with the length really used, to which the package is then cut.
    uLongf length = compressBound(static_cast<uLong>(fileSet.size()));
    package.assign(length, std::byte{0});
    if (compress2(reinterpret_cast<Bytef*>(package.data()), &length,
                  reinterpret_cast<const Bytef*>(fileSet.data()), static_cast<uLong>(fileSet.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        return false;
    package.resize(length);
    // The CRC is computed before the append starts, so it covers the compressed body alone.
    AppendU32(package, ArmspecsCrc(package));
    return true;
}

bool ReadArmspecsPackage(std::span<const std::byte> package, bool compressed,
                         std::vector<sArmspecsEntry>& entries, std::string& error)
{
    if (package.size() < kArmspecsCrcBytes) {
        error = "the package is shorter than its CRC";
        return false;
    }
    const std::span<const std::byte> body = package.first(package.size() - kArmspecsCrcBytes);
    // All 32 bits are compared, so the upper two bytes of the stored value must be zero.
    if (ReadU32(package.last(kArmspecsCrcBytes)) != ArmspecsCrc(body)) {
        error = "CRC error";
        return false;
    }
    if (!compressed) {
        // An uncompressed body skips the inflation and its size limit, so the same bound is
        // applied here.
        if (body.size() > kMaxArmspecsFileSet) {
            error = "the body is larger than " + std::to_string(kMaxArmspecsFileSet) + " bytes";
            return false;
        }
        return ReadArmspecsFileSet(body, entries, error);
    }
    std::vector<std::byte> inflated;
    return InflateArmspecsBody(body, inflated, error) && ReadArmspecsFileSet(inflated, entries, error);
}
