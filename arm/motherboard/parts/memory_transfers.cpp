/*
 * Moves bytes between the caller and the arm's memory in numbered datagrams, and builds checked
 * blocks and a block index on top. ReadMemory and WriteMemory announce a transfer through
 * InitTransfer and then call GetDatagram or SendDatagram for one piece after another. The block
 * methods put a header with status, size and CRC in front of the data. The overloads that take a
 * block id find area and offset in the local copy of the index, so ReadMemoryBlocksIndex has to
 * succeed before them. Operations nest inside the channel's Run, and each level turns a false from
 * the level below into its own raised error.
 */
#include "arm/motherboard/parts/memory_transfers.h"

#include <algorithm>

#include "arm/arm_result_codes.h"
#include "arm/transport/orx_crc.h"
#include "arm/wire_bytes.h"
#include "foundation/error_raising.h"
#include "foundation/log/log.h"

namespace {

constexpr uint8_t kDirectionRead = 2;
constexpr uint8_t kDirectionWrite = 3;
constexpr uint32_t kWriteDatagramSize = 32;
// The datagram count and number travel as 16-bit fields, so a transfer cannot announce more than
// this.
constexpr uint32_t kMaxDatagrams = 0xFFFF;
// Byte 4 of a datagram is its status and bytes 5 and 6 are its number; the data starts at byte 7.
constexpr uint32_t kDatagramHeaderSize = 7;

uint32_t ReadDatagramSize(uint8_t area)
{
    // 57 data bytes and the 7-byte header make a datagram of 64 bytes. The 32 of areas 3 to 7 also
    // makes ReadMemory demand offsets and sizes in multiples of 32.
    return area >= 3 && area <= 7 ? 32 : 57;
}

uint32_t WriteAlignment(uint8_t area)
{
    // These units bind the offset of writes only; reads take their rule from ReadDatagramSize. A
    // unit of 1 accepts every offset.
    switch (area) {
        case 1:
            return 128;
        case 2:
            return 256;
        case 3:
            return 32;
        default:
            return 1;
    }
}

std::array<uint8_t, 19> TransferRequest(uint8_t direction, uint8_t area, uint32_t offset, uint32_t size,
                                        uint32_t datagrams, uint32_t datagramSize)
{
    // Reading 100 bytes from area 1 puts the size 100 in bytes 11 to 14, the 2 datagrams in bytes
    // 15 and 16 and their size 57 in bytes 17 and 18.
    std::array<uint8_t, 19> request{19, 0, 't', 0, direction, area};
    PutLe32(std::span(request).subspan<6, 4>(), offset);
    request[10] = 0;
    PutLe32(std::span(request).subspan<11, 4>(), size);
    // The cast loses nothing, because DatagramCount has already refused counts above 0xFFFF.
    PutLe16(std::span(request).subspan<15, 2>(), static_cast<uint16_t>(datagrams));
    PutLe16(std::span(request).subspan<17, 2>(), static_cast<uint16_t>(datagramSize));
    return request;
}

void Report(const OrxProgressCallback& progress, uint32_t step, uint32_t percent)
{
    // An empty callback is allowed; the reads of the block header and of the index pass one.
    if (progress) progress(step, percent);
}

}  // namespace

cMemoryTransfers::cMemoryTransfers(cRequestChannel& channel, cLastError& lastError, platform::Clock& clock,
                                   const ILoggingLevel& logging)
    : m_channel(channel), m_lastError(lastError), m_clock(clock), m_logging(logging)
{
}

// Datagrams may follow only after this returns true, which means that the arm has accepted the
// announced direction, area and sizes. A refusal leaves its translated code in the last error.
bool cMemoryTransfers::InitTransfer(std::span<const uint8_t> request)
{
    return m_channel.Run("COrxMotherboard::InitTransfer", __LINE__, 0, 0, [&] {
        std::span<const uint8_t> answer;
        if (!m_channel.Execute(request, &answer, 'T')) m_channel.FailRequest();
        if (!m_lastError.Analyse(answer[4])) RaiseError("AnalyseRequestReturnCode -> FALSE");
        return true;
    });
}

// Sends no request for the datagram: after InitTransfer, the acknowledgement below is all that a
// read sends to the arm. The size of destination is the exact amount of data expected, so a short
// last datagram needs a short span.
bool cMemoryTransfers::GetDatagram(uint16_t number, std::span<uint8_t> destination)
{
    return m_channel.Run("COrxMotherboard::GetDatagram", __LINE__, 0, 0, [&] {
        // Failures are noted here instead of raised at once, because the acknowledgement has to go
        // out first.
        uint32_t failureCode = 0;
        std::string failure;
        std::span<const uint8_t> datagram;
        if (!m_channel.ReadMessage(&datagram, kDatagramHeaderSize)) {
            m_channel.LogReceived();
            failureCode = m_lastError.Get();
            failure = "ReadMessage -> FALSE";
        } else if (const uint16_t received = GetLe16(datagram.subspan<5, 2>()); received != number) {
            failureCode = armcode::kBadAnswer;
            failure = platform::Format("Invalid datagram received (%lu instead %lu)", received, number);
        } else if (datagram[4] != 0) {
            failureCode = armcode::kCheckArmReturnCode;
            failure = platform::Format("Datagram status=%u!", datagram[4]);
        } else if (datagram.size() != destination.size() + kDatagramHeaderSize) {
            // When 100 bytes are read in pieces of 57, the second datagram has to carry exactly 43
            // data bytes, 50 with its header.
            failureCode = armcode::kBadAnswer;
            failure = platform::Format("Invalid datagram size received (%lu instead %lu)",
                                       datagram.size() - kDatagramHeaderSize, destination.size());
        } else {
            std::copy_n(datagram.begin() + kDatagramHeaderSize, destination.size(), destination.begin());
        }
        // The arm learns in every case whether the datagram arrived correctly.
        std::array<uint8_t, 7> ack{7, 0, 'X', 0, static_cast<uint8_t>(failureCode == 0 ? 0 : 1)};
        // Names the datagram that was expected, even when one with another number came in.
        PutLe16(std::span(ack).subspan<5, 2>(), number);
        if (m_logging.IsLoggingLevelAtLeast30()) m_channel.LogBuffer("Status -> MB", ack);
        m_channel.WriteUnanswered(ack);
        // The code was held in a local variable, so the last error ends up as the datagram's
        // failure even if the write has changed it in between.
        if (failureCode != 0) m_lastError.Fail(failureCode, failure);
        return true;
    });
}

// Waits for the arm's 'X' answer, so the next datagram goes out only after this one has been
// confirmed. A full piece of 32 bytes makes a request of 39.
bool cMemoryTransfers::SendDatagram(uint16_t number, std::span<const uint8_t> data)
{
    return m_channel.Run("COrxMotherboard::SendDatagram", __LINE__, 0, 0, [&] {
        std::vector<uint8_t> request(data.size() + kDatagramHeaderSize);
        PutLe16(std::span(request).first<2>(), static_cast<uint16_t>(request.size()));
        request[2] = 'x';
        request[3] = 0;
        request[4] = 0;
        PutLe16(std::span(request).subspan<5, 2>(), number);
        std::copy(data.begin(), data.end(), request.begin() + kDatagramHeaderSize);
        std::span<const uint8_t> answer;
        if (!m_channel.Execute(request, &answer, 'X')) m_channel.FailRequest();
        if (!m_lastError.Analyse(answer[4])) RaiseError("AnalyseRequestReturnCode -> FALSE");
        // The number is read from bytes 5 and 6 next, which a shorter answer does not have.
        if (answer.size() < kDatagramHeaderSize)
            m_lastError.Fail(armcode::kBadMessageLength,
                             platform::Format("Datagram answer too short (%lu)", answer.size()));
        const uint16_t received = GetLe16(answer.subspan<5, 2>());
        // An answer for another datagram fails even with a good return code, since it says nothing
        // about the data just sent.
        if (received != number)
            m_lastError.Fail(
                armcode::kBadAnswer,
                platform::Format("Received datagram index doesn't match datagram we sent (%lu != %lu)",
                                 received, number));
        return true;
    });
}

uint32_t cMemoryTransfers::DatagramCount(std::size_t bytes, uint32_t datagramSize)
{
    // Rounds up, so a partial piece gets its own datagram: 100 bytes in pieces of 57 give 156 / 57
    // = 2. An exact fit adds none: 114 bytes give 170 / 57 = 2.
    const std::size_t datagrams = (bytes + datagramSize - 1) / datagramSize;
    // The limit is 65535 * 32 = 2097120 bytes with 32-byte datagrams and 3735495 with 57-byte
    // ones, which also keeps the callers' casts of the size to 32 bits exact. Fail raises, so this
    // has to be called from inside an operation.
    if (datagrams > kMaxDatagrams)
        m_lastError.Fail(armcode::kBadArgument,
                         platform::Format("Too much data for one transfer (%lu)", bytes));
    return static_cast<uint32_t>(datagrams);
}

// Each datagram is copied straight into destination, so a read that fails half-way leaves the
// earlier pieces there.
bool cMemoryTransfers::ReadMemory(uint8_t area, uint32_t offset, std::span<uint8_t> destination,
                                  const OrxProgressCallback& progress)
{
    return m_channel.Run(
        "COrxMotherboard::ReadMemory", __LINE__, ORX_OP_READ_MEMORY, StatisticsSlotOfArea(area), [&] {
            if (m_logging.IsLoggingLevelAtLeast30())
                LogTrace("%s(%lu, 0x%lx, %lu, 0x%lx)...", "COrxMotherboard::ReadMemory", area, offset,
                         destination.size(), reinterpret_cast<uintptr_t>(destination.data()));
            // A size of 0 would otherwise announce a transfer of no datagrams.
            if (destination.empty()) m_lastError.Fail(armcode::kBadArgument, "Invalid argument");
            const uint32_t datagramSize = ReadDatagramSize(area);
            if (datagramSize == 32) {
                if (offset % 32 != 0)
                    m_lastError.Fail(armcode::kBadArgument, "Memory offset is not 32 bytes aligned");
                if (destination.size() % 32 != 0)
                    m_lastError.Fail(armcode::kBadArgument, "Amount of data is not 32 bytes aligned");
            }
            const uint32_t count = DatagramCount(destination.size(), datagramSize);
            Report(progress, 0, 0);
            const auto request = TransferRequest(
                kDirectionRead, area, offset, static_cast<uint32_t>(destination.size()), count, datagramSize);
            if (!InitTransfer(request)) RaiseError("InitTransfer -> FALSE");
            for (uint32_t k = 0; k < count; ++k) {
                // Three datagrams report 0, 33 and 66, and the 100 follows after the loop. The
                // largest product, 65534 * 100, still fits 32 bits.
                Report(progress, 1, k * 100 / count);
                const std::size_t start = static_cast<std::size_t>(k) * datagramSize;
                const std::size_t bytes = std::min<std::size_t>(datagramSize, destination.size() - start);
                if (!GetDatagram(static_cast<uint16_t>(k), destination.subspan(start, bytes))) {
                    // The arm may still be sending the rest of the transfer.
                    m_channel.FlushBeforeNextWrite();
                    RaiseError("GetDatagram -> FALSE");
                }
            }
            Report(progress, 1, 100);
            return true;
        });
}

// Uses 32-byte datagrams for every area, unlike ReadMemory: 100 bytes go out as 32, 32, 32 and 4.
// A failure part-way does not undo the datagrams already sent.
bool cMemoryTransfers::WriteMemory(std::span<const uint8_t> data, uint8_t area, uint32_t offset,
                                   const OrxProgressCallback& progress)
{
    return m_channel.Run(
        "COrxMotherboard::WriteMemory", __LINE__, ORX_OP_WRITE_MEMORY, StatisticsSlotOfArea(area), [&] {
            LogTrace("%s(%lu, %lu, %lu, 0x%lx)...", "COrxMotherboard::WriteMemory",
                     reinterpret_cast<uintptr_t>(data.data()), data.size(), area, offset);
            if (data.empty()) m_lastError.Fail(armcode::kBadArgument, "Invalid argument");
            const uint32_t unit = WriteAlignment(area);
            if (offset != 0 && offset % unit != 0)
                m_lastError.Fail(armcode::kBadArgument,
                                 platform::Format("Memory offset is not %lu bytes aligned", unit));
            // Area 3 takes whole units only, so its last datagram is always a full one.
            if (area == 3 && data.size() % 32 != 0)
                m_lastError.Fail(armcode::kBadArgument, "Amount of data is not 32 bytes aligned");
            const uint32_t count = DatagramCount(data.size(), kWriteDatagramSize);
            Report(progress, 0, 0);
            const auto request = TransferRequest(
                kDirectionWrite, area, offset, static_cast<uint32_t>(data.size()), count, kWriteDatagramSize);
            if (!InitTransfer(request)) RaiseError("InitTransfer -> FALSE");
            for (uint32_t k = 0; k < count; ++k) {
                Report(progress, 1, k * 100 / count);
                // The wait comes before every datagram, the first included: 320 bytes are 10
                // datagrams and so 200 ms of waiting on top of the transfer.
                if (area == 11) m_clock.Sleep(20);  // gives the arm time to store each datagram
                const std::size_t start = static_cast<std::size_t>(k) * kWriteDatagramSize;
                const std::size_t bytes = std::min<std::size_t>(kWriteDatagramSize, data.size() - start);
                if (!SendDatagram(static_cast<uint16_t>(k), data.subspan(start, bytes)))
                    RaiseError("SendDatagram -> FALSE");
            }
            Report(progress, 1, 100);
            return true;
        });
}

bool cMemoryTransfers::ReadMemoryBlock(uint8_t area, uint32_t offset, std::vector<uint8_t>& data,
                                       const OrxProgressCallback& progress)
{
    return m_channel.Run("COrxMotherboard::ReadMemoryBlock", __LINE__, ORX_OP_READ_MEMORY_BLOCK,
                         StatisticsSlotOfArea(area),
                         [&] { return ReadMemoryBlockAt(area, offset, data, progress); });
}

// Reports failures by raising, so it has to run inside an operation. The header's status and size
// are checked before the data is read, and the CRC after it; data stays empty unless all of them
// pass.
bool cMemoryTransfers::ReadMemoryBlockAt(uint8_t area, uint32_t offset, std::vector<uint8_t>& data,
                                         const OrxProgressCallback& progress)
{
    data.clear();
    // Keeps the offset of the data, which lies behind the header, within 32 bits; a wrapped sum
    // would read from the start of the area.
    if (offset > UINT32_MAX - kMemoryBlockHeaderSize)
        m_lastError.Fail(armcode::kBadArgument, "Invalid argument");
    std::array<uint8_t, kMemoryBlockHeaderSize> headerBytes{};
    // The header is read without the callback, so the caller sees progress run from 0 to 100 once,
    // for the data alone.
    if (!ReadMemory(area, offset, headerBytes, {})) RaiseError("Read memory block header -> FALSE");
    const sMemoryBlockHeader header = sMemoryBlockHeader::Decode(headerBytes);
    // A block that was written but not yet validated by the arm is refused here.
    if (header.byStatus != kMemoryBlockStatusValid)
        m_lastError.Fail(armcode::kInvalidFormat,
                         platform::Format("Memory block is not valid (Status=%lu)", header.byStatus));
    // ReadMemory would refuse an empty buffer as a bad argument; checking here reports the block's
    // format instead.
    if (header.dwDataSize == 0) m_lastError.Fail(armcode::kInvalidFormat, "Memory block is empty");
    // Checked before the allocation below, whose size comes from the arm.
    if (header.dwDataSize > kMaxMemoryBlockSize)
        m_lastError.Fail(armcode::kInvalidFormat, "Memory block size is too large");
    std::vector<uint8_t> buffer(header.dwDataSize);
    if (!ReadMemory(area, offset + static_cast<uint32_t>(kMemoryBlockHeaderSize), buffer, progress))
        RaiseError("Read memory block data -> FALSE");
    // Covers the data without the header, just as WriteMemoryBlockAt computes it; the two have to
    // change together.
    const uint16_t computed = ComputeCrc16Aug(buffer);
    if (computed != header.wCrc)
        m_lastError.Fail(
            armcode::kBadCrc,
            platform::Format("Computed CRC doesn't match read CRC (%u instead %u)", computed, header.wCrc));
    data = std::move(buffer);
    return true;
}

bool cMemoryTransfers::ReadMemoryBlock(uint8_t blockId, std::vector<uint8_t>& data,
                                       const OrxProgressCallback& progress)
{
    // Cleared here as well, because a failed lookup ends the call before ReadMemoryBlockAt could
    // do it.
    data.clear();
    return m_channel.Run("COrxMotherboard::ReadMemoryBlock", __LINE__, ORX_OP_READ_MEMORY_BLOCK, 0, [&] {
        const int32_t slot = GetMemoryBlockIndex(blockId);
        // GetMemoryBlockIndex has set the code by now, which tells an index not yet read from an
        // unknown id.
        if (slot < 0) RaiseError("GetMemoryBlockIndex -> %ld", slot);
        const sMemoryBlockIndexEntry entry = m_MemoryBlocksIndex[static_cast<std::size_t>(slot)];
        if (!ReadMemoryBlock(entry.byArea, entry.dwOffset, data, progress))
            RaiseError("ReadMemoryBlock -> FALSE");
        return true;
    });
}

bool cMemoryTransfers::WriteMemoryBlock(std::span<const uint8_t> data, uint8_t area, uint32_t offset,
                                        const OrxProgressCallback& progress)
{
    return m_channel.Run("COrxMotherboard::WriteMemoryBlock", __LINE__, ORX_OP_WRITE_MEMORY,
                         StatisticsSlotOfArea(area),
                         [&] { return WriteMemoryBlockAt(data, area, offset, progress); });
}

// Header (marked as written, status 1) and data go out in one transfer: the arm
// validates a block (status 2) from the transfer that carried it, once its CRC
// checks. Every datagram's answer is checked, so a write that fails half-way is
// reported as failed; the arm, which never saw the transfer end, leaves the block
// marked as written but not valid.
bool cMemoryTransfers::WriteMemoryBlockAt(std::span<const uint8_t> data, uint8_t area, uint32_t offset,
                                          const OrxProgressCallback& progress)
{
    if (data.empty()) m_lastError.Fail(armcode::kBadArgument, "Invalid argument");
    // The same limit as in ReadMemoryBlockAt, so no block is written that would be too large to
    // read back.
    if (data.size() > kMaxMemoryBlockSize)
        m_lastError.Fail(armcode::kInvalidSize,
                         platform::Format("Memory block size is too large (%lu)", data.size()));
    sMemoryBlockHeader header;
    header.byStatus = kMemoryBlockStatusWritten;
    header.dwDataSize = static_cast<uint32_t>(data.size());
    header.wCrc = ComputeCrc16Aug(data);
    // The offset names the place of the header, and the data follows directly. WriteMemory's
    // alignment rules therefore apply to header and data together, not to the data alone.
    std::vector<uint8_t> block(kMemoryBlockHeaderSize + data.size());
    const auto encoded = header.Encode();
    std::copy(encoded.begin(), encoded.end(), block.begin());
    std::copy(data.begin(), data.end(), block.begin() + kMemoryBlockHeaderSize);
    if (!WriteMemory(block, area, offset, progress)) RaiseError("WriteMemory -> FALSE");
    return true;
}

bool cMemoryTransfers::WriteMemoryBlock(std::span<const uint8_t> data, uint8_t blockId,
                                        const OrxProgressCallback& progress)
{
    return m_channel.Run("COrxMotherboard::WriteMemoryBlock", __LINE__, ORX_OP_WRITE_MEMORY, 0, [&] {
        if (data.empty()) m_lastError.Fail(armcode::kBadArgument, "Invalid argument");
        const int32_t slot = GetMemoryBlockIndex(blockId);
        if (slot < 0) RaiseError("GetMemoryBlockIndex -> %ld", slot);
        const sMemoryBlockIndexEntry entry = m_MemoryBlocksIndex[static_cast<std::size_t>(slot)];
        // A larger block would overwrite the next one in the arm.
        if (data.size() + kMemoryBlockHeaderSize > entry.dwReservedBytes)
            m_lastError.Fail(armcode::kInvalidSize,
                             platform::Format("Memory block of %lu bytes does not fit the %lu bytes reserved",
                                              data.size() + kMemoryBlockHeaderSize, entry.dwReservedBytes));
        if (!WriteMemoryBlock(data, entry.byArea, entry.dwOffset, progress))
            RaiseError("WriteMemoryBlock -> FALSE");
        return true;
    });
}

bool cMemoryTransfers::ReadMemoryBlocksIndex()
{
    return m_channel.Run("COrxMotherboard::ReadMemoryBlocksIndex", __LINE__, 0, 0, [&] {
        std::vector<uint8_t> data;
        // Reads by area and offset, since the overload for block ids needs the very index that is
        // being loaded. A failure leaves the earlier copy and its flag as they were; only
        // ForgetIndex drops them.
        if (!ReadMemoryBlock(kMemoryBlocksIndexArea, 0, data, {})) RaiseError("ReadMemoryBlock -> FALSE");
        // The fixed-size view taken below needs at least this many bytes, and a block of any other
        // size is not taken for an index.
        if (data.size() != kMemoryBlockIndexSize)
            m_lastError.Fail(armcode::kInvalidMemoryBlocksIndex,
                             platform::Format("Invalid memory blocks index size (%lu instead %lu)",
                                              data.size(), kMemoryBlockIndexSize));
        m_MemoryBlocksIndex = DecodeMemoryBlockIndex(std::span(data).first<kMemoryBlockIndexSize>());
        m_bMemoryBlocksIndexOK = true;
        return true;
    });
}

// Returns the slot of the first entry with this id, or -1 with a code for the reason. The slot
// holds only as long as the command lock does, because ForgetIndex or a new read can replace the
// entries; the callers here use it within their own operation.
int32_t cMemoryTransfers::GetMemoryBlockIndex(uint8_t blockId)
{
    std::lock_guard lock(m_channel.CommandLock());
    if (!m_bMemoryBlocksIndexOK) {
        m_lastError.Set(armcode::kInvalidMemoryBlocksIndex);
        return -1;
    }
    for (std::size_t slot = 0; slot < m_MemoryBlocksIndex.size(); ++slot) {
        if (m_MemoryBlocksIndex[slot].byBlockId == blockId) {
            m_lastError.Set(0);
            return static_cast<int32_t>(slot);
        }
    }
    m_lastError.Set(armcode::kNotFound);
    return -1;
}

// Hands out a copy, so the caller can go through it without the lock. It gives no sign of whether
// an index has been read; after ForgetIndex the entries are value-initialised.
sMemoryBlockIndex cMemoryTransfers::Index()
{
    std::lock_guard lock(m_channel.CommandLock());
    return m_MemoryBlocksIndex;
}

// Looks only at the local copy of the index and sends nothing to the arm.
uint32_t cMemoryTransfers::IsMemorySMARTReady(bool* pReady)
{
    return m_channel.RunCode("COrxMotherboard::IsMemorySMARTReady", __LINE__, 0, 0, [&] {
        if (pReady == nullptr) RaiseError("pbResult != NULL");
        *pReady = false;
        for (const sMemoryBlockIndexEntry& entry : m_MemoryBlocksIndex) {
            // The index counts as ended at its first free entry, so an id behind that is not
            // found.
            if (entry.byBlockId == MEMORY_BLOCK_FREE) break;
            // Looking for the first of the two blocks is enough for an index extended by
            // AddSMARTToMemoryIndex, which enters both in one write.
            if (entry.byBlockId == MEMORY_BLOCK_SMART_1) *pReady = true;
        }
    });
}

uint32_t cMemoryTransfers::AddSMARTToMemoryIndex()
{
    const uint32_t code = m_channel.RunCode("COrxMotherboard::AddSMARTToMemoryIndex", __LINE__, 0, 0, [&] {
        // Without a loaded index, the write below would replace the arm's entries with an almost
        // blank one.
        KELT_RAISE_UNLESS(m_bMemoryBlocksIndexOK != false);
        // Starts as true, so that the conversion goes on only when the call has really answered
        // false.
        bool ready = true;
        const uint32_t rc = IsMemorySMARTReady(&ready);
        KELT_RAISE_UNLESS(rc == ORX_ERROR_SUCCESS);
        KELT_RAISE_UNLESS(ready == false);
        LogTrace("Not SMART ready yet, converting it...");
        // The size of the index, one past its last slot, stands for no free entry found.
        std::size_t free = m_MemoryBlocksIndex.size();
        for (std::size_t slot = 0; slot < m_MemoryBlocksIndex.size(); ++slot) {
            if (m_MemoryBlocksIndex[slot].byBlockId == MEMORY_BLOCK_FREE) {
                free = slot;
                break;
            }
        }
        // Two neighbouring entries are filled, so the first free slot may be 13 at most, which
        // uses 13 and 14.
        if (free > 13) RaiseError("Not room enough for SMART memory blocks");
        sMemoryBlockIndex index = m_MemoryBlocksIndex;
        index[free].byBlockId = MEMORY_BLOCK_SMART_1;
        index[free].byArea = kMemoryBlocksIndexArea;
        index[free].dwOffset = kSmartBlock1Offset;
        index[free].dwReservedBytes = kSmartBlockBytes;
        index[free + 1].byBlockId = MEMORY_BLOCK_SMART_2;
        index[free + 1].byArea = kMemoryBlocksIndexArea;
        index[free + 1].dwOffset = kSmartBlock2Offset;
        index[free + 1].dwReservedBytes = kSmartBlockBytes;
        LogTrace("Writing new index!");
        const auto bytes = EncodeMemoryBlockIndex(index);
        // Replaces the whole index block at offset 0, the place from which ReadMemoryBlocksIndex
        // loads it.
        if (!WriteMemoryBlock(bytes, kMemoryBlocksIndexArea, 0, {})) RaiseError("WriteMemoryBlock -> FALSE");
        // The copy changes only once the arm holds the new index.
        m_MemoryBlocksIndex = index;
        LogTrace("SMART ready now!");
    });
    // Every failure comes back as kUnknown, including an index that already has the SMART entries,
    // so the caller cannot tell the reasons apart by the result.
    return code == 0 ? 0 : armcode::kUnknown;
}

void cMemoryTransfers::ForgetIndex()
{
    // Flag and entries change under one lock, so GetMemoryBlockIndex never sees the flag set with
    // blank entries. Afterwards the calls by block id fail until ReadMemoryBlocksIndex succeeds
    // again.
    std::lock_guard lock(m_channel.CommandLock());
    m_bMemoryBlocksIndexOK = false;
    m_MemoryBlocksIndex = {};
}
