/*
 * Makes the console line of each message and keeps what later lines need: reference names, the
 * tick of the last printed stripe and two counters. OnChunk first learns names, then describes the
 * chunk, then decides whether a stripe is printed. Messages must therefore be passed in the order
 * they arrived.
 */
#include "tools/message_lines.h"

#include <cstring>

#include "api/messages/chunk_types.h"
#include "api/messages/wire_records.h"
#include "platform/format.h"
#include "tools/chunk_line.h"

using namespace Halvik::KeltService::APIServer;

// Only a successful result of the reference list request counts. A list that can't be read leaves
// the earlier names in place.
void cMessageLines::KeepReferenceNames(std::span<const uint8_t> message)
{
    if (message.size() < sizeof(sChunkHeader)) return;
    sChunkHeader header;
    std::memcpy(&header, message.data(), sizeof header);
    if (header.nType != KELTCI_RESULT || header.nRequestId != kReferenceListRequest ||
        header.nResult != CLIENT_RESULT_SUCCESS)
        return;
    std::string error;
    const auto references = ReadReferenceList(message.subspan(sizeof header), error);
    if (!references) return;
    // The new list replaces the old one, so names of references no longer listed disappear.
    m_ReferenceNames.clear();
    for (const sListedReference& reference : *references) m_ReferenceNames[reference.qwId] = reference.name;
}

// Stripes at ticks 0, 50, 100, 150 and 210: the first is printed without a suffix, the next three
// are counted, and the last is printed with " (1 in 4)", itself included.
bool cMessageLines::StripeTurn(uint32_t tickMs, std::string& suffix)
{
    ++m_dwStripesSinceLine;
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF9C to 100 is 200
    // ms. The optional keeps "no line yet" apart from a line printed at tick 0.
    if (m_LastStripeLineTick && tickMs - *m_LastStripeLineTick < kStripeLineIntervalMs) return false;
    if (m_dwStripesSinceLine > 1) suffix = platform::Format(" (1 in %lu)", m_dwStripesSinceLine);
    m_LastStripeLineTick = tickMs;
    m_dwStripesSinceLine = 0;
    return true;
}

cMessageLines::sChunkLine cMessageLines::OnChunk(std::span<const uint8_t> message, uint32_t tickMs)
{
    KeepReferenceNames(message);
    sChunkLine line{DescribeChunk(message, m_bWide, m_ReferenceNames)};
    int32_t type = KELTCI_NONE;
    // A message too short to hold a type stays KELTCI_NONE and is printed like any non-stripe.
    if (message.size() >= sizeof type) std::memcpy(&type, message.data(), sizeof type);
    if (type == KELTCI_SCANNER_DATA || type == KELTCI_PRIV_SCANNER_DATA) {
        std::string suffix;
        line.bPrinted = StripeTurn(tickMs, suffix);
        line.text += suffix;
    }
    return line;
}

std::optional<std::string> cMessageLines::OnAnnouncement(uint32_t server)
{
    // Counts every announcement, the first included, whichever server it names.
    if (m_dwAnnouncements++ != 0) return std::nullopt;
    return platform::Format(
        "announcement KELT_SERVERAVAILABLE server=0x%08lx (the server says this once a second; the later "
        "ones "
        "are counted)",
        server);
}

std::string cMessageLines::AnnouncementCount() const
{
    return platform::Format("(%lu announcement%s of the server received)", m_dwAnnouncements,
                            m_dwAnnouncements == 1 ? "" : "s");
}
