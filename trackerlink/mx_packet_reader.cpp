/*
 * Fills one buffer in two stages, the size field and then the rest, with m_nSize at 0 marking the
 * first. The caller alternates Want and Advance until the state leaves Incomplete, then calls
 * Reset before the next packet.
 */
#include "trackerlink/mx_packet_reader.h"

#include <algorithm>
#include <cstring>

std::span<std::byte> cMXPacketReader::Want()
{
    if (m_eState != eState::Incomplete) return {};
    // With 2 size bytes read, 2 more are wanted; with a size of 20 known and 4 read, 16.
    const std::size_t goal = m_nSize == 0 ? sizeof m_lSizeField : m_nSize;
    return {m_buffer.data() + m_nReceived, goal - m_nReceived};
}

cMXPacketReader::eState cMXPacketReader::Advance(std::size_t count)
{
    if (m_eState != eState::Incomplete) return m_eState;
    m_nReceived += std::min(count, Want().size());
    if (m_nSize == 0) {
        if (m_nReceived < sizeof m_lSizeField) return m_eState;
        std::memcpy(&m_lSizeField, m_buffer.data(), sizeof m_lSizeField);
        if (m_lSizeField < static_cast<int32_t>(kMXMinPacketSize) ||
            m_lSizeField > static_cast<int32_t>(kMXMaxPacketSize))
            return m_eState = eState::BadSize;
        m_nSize = static_cast<std::size_t>(m_lSizeField);
    }
    // A size field of 4 completes the packet here at once.
    if (m_nReceived == m_nSize) m_eState = eState::Complete;
    return m_eState;
}

void cMXPacketReader::Reset()
{
    m_nReceived = 0;
    m_nSize = 0;
    m_lSizeField = 0;
    m_eState = eState::Incomplete;
}
