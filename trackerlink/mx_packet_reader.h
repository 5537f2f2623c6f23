#pragma once
// cMXPacketReader: assembles received packets from a byte stream. Bytes go where
// Want() points (first the 4-byte size field, then the rest of the packet); a
// partial packet keeps its state across reads, so a packet split over several
// segments or writes is put together whatever the pauses between them.
// A size field below 4 or above 65,535 cannot be skipped (nothing marks where the
// next packet starts): the reader reports it and the connection must be dropped.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "trackerlink/mx_protocol.h"

class cMXPacketReader {
public:
    enum class eState { Incomplete, Complete, BadSize };

    // Where the next received bytes go: the rest of the size field or of the
    // packet. Empty once the packet is complete or its size was refused.
    std::span<std::byte> Want();
    // Takes `count` bytes written at the start of Want().
    eState Advance(std::size_t count);
    // The complete packet; valid until the next Reset and Advance.
    std::span<const std::byte> Packet() const { return {m_buffer.data(), m_nSize}; }
    // The size field read so far (the refused value after BadSize).
    int32_t SizeField() const { return m_lSizeField; }
    // True while no byte of a packet has been read.
    bool IsIdle() const { return m_nReceived == 0; }
    // Starts the next packet; the bytes of the last one stay until overwritten.
    void Reset();

private:
    std::array<std::byte, kMXMaxPacketSize> m_buffer{};
    std::size_t m_nReceived = 0;
    std::size_t m_nSize = 0;  // 0 until the size field is complete
    int32_t m_lSizeField = 0;
    eState m_eState = eState::Incomplete;
};
