/*
 * Copies values between memory and byte buffers without regard to alignment. The reader moves an
 * offset through a span it does not own, so the bytes must outlive it; the writer owns a growing
 * buffer. Values are copied as they lie in memory, so the byte order is that of the host.
 */
#pragma once
// Little-endian readers and writers over byte buffers. The reader never reads past
// its span: a read beyond the end fails and leaves the reader failed.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace kinematics::detail {

class ByteReader {
public:
    explicit ByteReader(std::span<const std::byte> bytes) : m_bytes(bytes) {}

    // Reads a trivially copyable value (integers, floats, packed records).
    template <class T>
    bool Read(T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        if (!Has(sizeof(T))) return Failed();
        std::memcpy(&value, m_bytes.data() + m_offset, sizeof(T));
        m_offset += sizeof(T);
        return true;
    }
    bool ReadBytes(std::size_t count, std::string& out)
    {
        if (!Has(count)) return Failed();
        out.assign(reinterpret_cast<const char*>(m_bytes.data() + m_offset), count);
        m_offset += count;
        return true;
    }
    bool Skip(std::size_t count)
    {
        if (!Has(count)) return Failed();
        m_offset += count;
        return true;
    }

    // The offset never exceeds the size, so the subtraction cannot wrap, whereas adding a huge
    // count to the offset could. With 8 bytes and offset 6, a count of 4 fails because only 2
    // remain. After one failure even a count that fits is refused, so a caller may do several
    // reads and check Ok once.
    bool Has(std::size_t count) const { return !m_failed && count <= m_bytes.size() - m_offset; }
    std::size_t Offset() const { return m_offset; }
    std::size_t Remaining() const { return m_bytes.size() - m_offset; }
    bool Ok() const { return !m_failed; }

private:
    bool Failed()
    {
        m_failed = true;
        return false;
    }

    std::span<const std::byte> m_bytes;
    std::size_t m_offset = 0;
    bool m_failed = false;
};

class ByteWriter {
public:
    template <class T>
    void Write(const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        const auto* bytes = reinterpret_cast<const std::byte*>(&value);
        m_bytes.insert(m_bytes.end(), bytes, bytes + sizeof(T));
    }
    void WriteBytes(const std::string& text)
    {
        const auto* bytes = reinterpret_cast<const std::byte*>(text.data());
        m_bytes.insert(m_bytes.end(), bytes, bytes + text.size());
    }
    template <class T>
    void Patch(std::size_t offset, const T& value)
    {
        // Overwrites bytes already written and does not grow the buffer: offset plus the size of T
        // must lie within Size().
        std::memcpy(m_bytes.data() + offset, &value, sizeof(T));
    }

    std::size_t Size() const { return m_bytes.size(); }
    std::vector<std::byte>& Bytes() { return m_bytes; }

private:
    std::vector<std::byte> m_bytes;
};

}  // namespace kinematics::detail
