// Memory of the simulated arm: the areas, memory blocks 1 to 5 behind the index
// block, datagram transfers in both directions, and the stored melodies.
#include <algorithm>

#include "sim/arm/sim_arm.h"
#include "sim/arm/sim_wire.h"

namespace simarm {
namespace {

constexpr uint32_t kHeaderSize = 32;
constexpr uint32_t kMaxBlockSize = 0x20000;
constexpr uint32_t kIndexEntries = 16;
constexpr uint32_t kIndexEntrySize = 14;

// A slot takes 14 bytes in the index block: id, area, offset and reserved size (both little-endian
// 32-bit), then four bytes that stay zero.
struct sIndexEntry {
    uint8_t id;
    uint8_t area;
    uint32_t offset;
    uint32_t reserved;
};

}  // namespace

// Looks an area up without creating it, so an unknown number gives nullptr; m_areas[area] would
// add an empty one.
std::vector<uint8_t>* cSimArm::Area(uint8_t area)
{
    auto found = m_areas.find(area);
    return found != m_areas.end() ? &found->second : nullptr;
}

void cSimArm::SeedMemory()
{
    m_areas[1].assign(0x40000, 0xFF);
    m_areas[2].assign(0x20000, 0xFF);
    m_areas[3].assign(0x8000, 0xFF);
    for (uint8_t area = 4; area <= 10; ++area) m_areas[area].assign(0x2000, 0xFF);
    m_areas[11].assign(0x10000, 0xFF);

    std::vector<sIndexEntry> entries = {
        {1, 1, 0x00000, 0x20000}, {2, 1, 0x20000, 0x20000}, {3, 3, 0x0, 0x8000}};
    if (m_config.smartBlocksInIndex)
        entries.insert(entries.end(), {{4, 2, 0x11100, 8192}, {5, 2, 0x13100, 8192}});
    std::vector<uint8_t> index(kIndexEntries * kIndexEntrySize, 0);
    for (std::size_t slot = 0; slot < entries.size(); ++slot) {
        const sIndexEntry& entry = entries[slot];
        const std::size_t at = slot * kIndexEntrySize;
        index[at] = entry.id;
        index[at + 1] = entry.area;
        PutLe32(index, at + 2, entry.offset);
        PutLe32(index, at + 6, entry.reserved);
        std::vector<uint8_t> contents =
            m_config.blockContents ? m_config.blockContents(entry.id) : FixedTestBlock(entry.id);
        // Contents that are empty or do not fit with the 32-byte header are left out: 8192
        // reserved bytes hold at most 8160. The index still lists the block, but its first byte
        // stays 0xFF, so ValidBlock finds nothing there.
        if (!contents.empty() && contents.size() + kHeaderSize <= entry.reserved)
            WriteBlockAt(entry.area, entry.offset, contents);
    }
    WriteBlockAt(2, 0, index);
}

// Header layout: status in byte 0, data size in bytes 1 to 4, CRC-16 in bytes 5 and 6, the rest
// zero. The caller must make sure that the area exists and that header and data fit at `offset`.
void cSimArm::WriteBlockAt(uint8_t area, uint32_t offset, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> block(kHeaderSize, 0);
    if (data.empty()) {
        block[0] = 0xFF;  // erased: no block here
    } else {
        block[0] = 2;
        PutLe32(block, 1, static_cast<uint32_t>(data.size()));
        PutLe16(block, 5, Crc16Aug(data));
        block.insert(block.end(), data.begin(), data.end());
    }
    std::copy(block.begin(), block.end(), m_areas[area].begin() + offset);
}

// `number` must be below the transfer's count, or the subtraction wraps. With size 1000 and
// datagrams of 400, number 2 starts at 800 and carries the last 200 bytes.
std::vector<uint8_t> cSimArm::ReadDatagram(uint32_t number) const
{
    const uint32_t start = number * m_transfer.datagramSize;
    const uint32_t bytes = std::min(m_transfer.datagramSize, m_transfer.size - start);
    const std::vector<uint8_t>& area = m_areas.at(m_transfer.area);
    std::vector<uint8_t> payload{0};
    AppendLe16(payload, number);
    const auto from = area.begin() + m_transfer.offset + start;
    payload.insert(payload.end(), from, from + bytes);
    return Frame('X', 0, payload);
}

sSimResponse cSimArm::StartTransfer(std::span<const uint8_t> frame)
{
    sSimResponse response;
    // A new request ends the transfer in progress, even when the request itself is then refused.
    m_transfer.active = false;
    if (frame.size() != 19) {
        response.chunks.push_back({Answer('T', 5)});
        return response;
    }
    sTransfer transfer;
    transfer.direction = frame[4];
    transfer.area = frame[5];
    transfer.offset = Le32(frame, 6);
    transfer.size = Le32(frame, 11);
    transfer.count = Le16(frame, 15);
    transfer.datagramSize = Le16(frame, 17);
    const std::vector<uint8_t>* area = Area(transfer.area);
    // The count must be the size divided by the datagram size, rounded up: 1000 bytes in datagrams
    // of 400 need (1000 + 399) / 400 = 3. A datagram of 4089 bytes and the 7 bytes before it fill
    // a 4096-byte frame. The range is summed in 64 bits so that a large offset cannot wrap past
    // the check; the later copies rely on it.
    const bool valid =
        area != nullptr && (transfer.direction == 2 || transfer.direction == 3) &&
        transfer.datagramSize > 0 && transfer.datagramSize <= 4089 && transfer.size > 0 &&
        transfer.count == (transfer.size + transfer.datagramSize - 1) / transfer.datagramSize &&
        static_cast<uint64_t>(transfer.offset) + transfer.size <= area->size();
    if (!valid) {
        response.chunks.push_back({Answer('T', 4)});
        return response;
    }
    transfer.active = true;
    m_transfer = transfer;
    response.chunks.push_back({Answer('T', 0)});
    // In direction 2 the arm sends, and its first datagram follows the answer at once; in
    // direction 3 the host sends the first one.
    if (transfer.direction == 2) response.chunks.push_back({ReadDatagram(0)});
    return response;
}

// Each acknowledgement from the host releases the next datagram, so one is under way at a time. An
// empty response sends nothing back.
sSimResponse cSimArm::DatagramAck(std::span<const uint8_t> frame)
{
    sSimResponse response;
    if (!m_transfer.active || m_transfer.direction != 2 || frame.size() != 7) return response;
    const uint32_t number = Le16(frame, 5);
    if (frame[4] != 0 || number != m_transfer.next) {
        m_transfer.active = false;  // the host gave the transfer up
        return response;
    }
    if (++m_transfer.next < m_transfer.count) {
        response.chunks.push_back({ReadDatagram(m_transfer.next)});
    } else {
        m_transfer.active = false;
        // Reached only when the last datagram is acknowledged, not when a read breaks off.
        TakeSMARTEvents(m_transfer.area);
    }
    return response;
}

// Accepts datagrams strictly in order. A refusal leaves `next` as it was, so the host can send the
// same datagram again.
std::vector<uint8_t> cSimArm::WriteDatagram(std::span<const uint8_t> frame)
{
    if (frame.size() < 7) return Answer('X', 5);
    const uint32_t number = Le16(frame, 5);
    std::vector<uint8_t> numberBytes;
    AppendLe16(numberBytes, number);
    if (!m_transfer.active || m_transfer.direction != 3 || number != m_transfer.next)
        return Answer('X', 4, numberBytes);
    const uint32_t start = number * m_transfer.datagramSize;
    const uint32_t expected = std::min(m_transfer.datagramSize, m_transfer.size - start);
    if (frame.size() - 7 != expected) return Answer('X', 5, numberBytes);
    // Like flash memory, each datagram is stored as it arrives.
    std::vector<uint8_t>& area = m_areas.at(m_transfer.area);
    std::copy(frame.begin() + 7, frame.end(), area.begin() + m_transfer.offset + start);
    if (++m_transfer.next == m_transfer.count) {
        m_transfer.active = false;
        // The check still reads the area, offset and size in m_transfer, which clearing `active`
        // leaves in place.
        ValidateWrittenBlock();
    }
    return Answer('X', 0, numberBytes);
}

// At the end of a write transfer that carried a whole block (its header marked as
// written, status 1, and exactly its data), the block becomes valid (status 2)
// when the data matches its CRC. A header written by itself validates nothing.
void cSimArm::ValidateWrittenBlock()
{
    std::vector<uint8_t>& area = m_areas.at(m_transfer.area);
    const uint32_t offset = m_transfer.offset;
    if (m_transfer.size < kHeaderSize || area[offset] != 1) return;
    const uint32_t size = Le32(area, offset + 1);
    // A block of 100 data bytes needs a transfer of exactly 132. This equality also keeps the span
    // below inside the range that StartTransfer checked.
    if (size == 0 || size > kMaxBlockSize || m_transfer.size != kHeaderSize + size) return;
    const std::span<const uint8_t> data(area.data() + offset + kHeaderSize, size);
    // On a mismatch the status stays 1, so ValidBlock does not return the block.
    if (Crc16Aug(data) == Le16(area, offset + 5)) area[offset] = 2;
}

std::vector<uint8_t> cSimArm::ReadMemoryDirect(uint8_t areaNumber, uint32_t offset, uint32_t size)
{
    std::lock_guard lock(m_mutex);
    const std::vector<uint8_t>* area = Area(areaNumber);
    if (area == nullptr || static_cast<uint64_t>(offset) + size > area->size()) return {};
    return {area->begin() + offset, area->begin() + offset + size};
}

// Writes all the bytes or, when the range does not fit, none, and reports neither. Size and CRC in
// a block header are not recomputed.
void cSimArm::WriteMemoryDirect(uint8_t areaNumber, uint32_t offset, std::span<const uint8_t> bytes)
{
    std::lock_guard lock(m_mutex);
    std::vector<uint8_t>* area = Area(areaNumber);
    if (area == nullptr || static_cast<uint64_t>(offset) + bytes.size() > area->size()) return;
    std::copy(bytes.begin(), bytes.end(), area->begin() + offset);
}

// Follows the index in area 2 and returns the block's data without its header; the first slot with
// the id wins. The status byte alone decides validity, as the CRC is not computed again here.
std::optional<std::vector<uint8_t>> cSimArm::ValidBlock(uint8_t id)
{
    std::lock_guard lock(m_mutex);
    const auto blockAt = [this](uint8_t areaNumber, uint32_t offset) -> std::optional<std::vector<uint8_t>> {
        const std::vector<uint8_t>* area = Area(areaNumber);
        if (area == nullptr || static_cast<uint64_t>(offset) + kHeaderSize > area->size() ||
            (*area)[offset] != 2)
            return std::nullopt;
        const uint32_t size = Le32(*area, offset + 1);
        if (static_cast<uint64_t>(offset) + kHeaderSize + size > area->size()) return std::nullopt;
        return std::vector<uint8_t>(area->begin() + offset + kHeaderSize,
                                    area->begin() + offset + kHeaderSize + size);
    };
    auto index = blockAt(2, 0);
    if (!index || index->size() != kIndexEntries * kIndexEntrySize) return std::nullopt;
    for (uint32_t slot = 0; slot < kIndexEntries; ++slot) {
        const std::size_t at = slot * kIndexEntrySize;
        if ((*index)[at] == id) return blockAt((*index)[at + 1], Le32(*index, at + 2));
    }
    return std::nullopt;
}

// Parses the whole request into a local list first, so a malformed frame leaves the stored
// melodies as they were; a count of 0 clears them.
std::vector<uint8_t> cSimArm::StoreMelodies(std::span<const uint8_t> frame)
{
    if (frame.size() < 5) return Answer('M', 5);
    const uint8_t count = frame[4];
    if (count > 100 || frame.size() < 5u + 4u * count) return Answer('M', 4);
    std::vector<sSimMelody> melodies;
    for (uint8_t i = 0; i < count; ++i) {
        const std::size_t descriptor = 5 + 4 * static_cast<std::size_t>(i);
        // The offset counts from byte 4, where the melody count stands: with one melody the
        // descriptor fills bytes 5 to 8, so notes right after it have offset 5 and start at byte
        // 9.
        const std::size_t first = 4 + Le16(frame, descriptor);
        const std::size_t notes = frame[descriptor + 2];
        if (first + 4 * notes > frame.size()) return Answer('M', 4);
        sSimMelody melody;
        melody.parameter = frame[descriptor + 3];
        for (std::size_t n = 0; n < notes; ++n) {
            const std::size_t at = first + 4 * n;
            melody.notes.push_back({frame[at], frame[at + 1], frame[at + 2], frame[at + 3]});
        }
        melodies.push_back(std::move(melody));
    }
    m_melodies = std::move(melodies);
    return Answer('M', 0);
}

std::vector<uint8_t> cSimArm::PlayMelody(std::span<const uint8_t> frame)
{
    if (frame.size() < 8) return Answer('P', 5);
    sSimPlayed played{frame[4], frame[5], frame[7], {}};
    // Index 255 brings its own notes in the frame, 1 to 100 of 4 bytes each, so 3 notes make 20
    // bytes. Another index must name a stored melody, and its frame is exactly 8 bytes long.
    if (played.index == 255) {
        const uint8_t notes = frame[6];
        if (notes == 0 || notes > 100 || frame.size() != 8u + 4u * notes) return Answer('P', 5);
        for (uint8_t n = 0; n < notes; ++n)
            played.customNotes.push_back(Le32(frame, 8 + 4 * static_cast<std::size_t>(n)));
    } else if (frame.size() != 8 || played.index >= m_melodies.size()) {
        return Answer('P', 4);
    }
    m_played.push_back(std::move(played));
    return Answer('P', 0);
}

std::vector<sSimMelody> cSimArm::Melodies()
{
    std::lock_guard lock(m_mutex);
    return m_melodies;
}

std::vector<sSimPlayed> cSimArm::Played()
{
    std::lock_guard lock(m_mutex);
    return m_played;
}

}  // namespace simarm
