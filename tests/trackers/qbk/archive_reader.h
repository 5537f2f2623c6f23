#pragma once
// Reads back the tracker records' binary form in the tests: little-endian fields
// after the 36-byte header, with every read bounded by the bytes there are.

#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "trackers/qbk/archive_writer.h"

class ArchiveReader {
public:
    explicit ArchiveReader(const std::string& bytes) : m_bytes(bytes), m_at(kQBKArchiveHeaderSize) {}

    uint64_t Read(int size)
    {
        if (m_at + size > m_bytes.size()) throw std::out_of_range("archive too short");
        uint64_t value = 0;
        for (int i = 0; i < size; ++i) value |= uint64_t{static_cast<uint8_t>(m_bytes[m_at++])} << (8 * i);
        return value;
    }
    uint8_t U8() { return static_cast<uint8_t>(Read(1)); }
    int32_t I32() { return static_cast<int32_t>(Read(4)); }
    double F64() { return std::bit_cast<double>(Read(8)); }
    std::u16string Text()
    {
        const auto count = static_cast<uint32_t>(Read(4));
        std::u16string text;
        for (uint32_t i = 0; i < count; ++i) text.push_back(static_cast<char16_t>(Read(2)));
        return text;
    }
    bool AtEnd() const { return m_at == m_bytes.size(); }

private:
    const std::string& m_bytes;
    size_t m_at;
};
