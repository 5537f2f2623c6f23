#pragma once
// cByteBuffer: a growable run of bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class cByteBuffer {
public:
    // Puts `bytes` behind the bytes held.
    void Append(std::span<const uint8_t> bytes) { m_data.insert(m_data.end(), bytes.begin(), bytes.end()); }
    // Frees the bytes; the size becomes 0.
    void Clear() { std::vector<uint8_t>().swap(m_data); }

    const uint8_t* Data() const { return m_data.data(); }
    std::size_t Size() const { return m_data.size(); }
    std::span<const uint8_t> Bytes() const { return m_data; }

private:
    std::vector<uint8_t> m_data;
};
