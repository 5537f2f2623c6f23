#pragma once
// cMemoryTransfers: the arm's memory. Transfers of small datagrams ('t', then 'x'
// to the arm or datagrams from it acknowledged with 'X'), and the memory blocks
// (header, data, CRC-16) found by id through the index block at area 2, offset 0,
// whose copy it keeps.
//
// Locks and time-outs: every member is an operation of the motherboard (named
// "COrxMotherboard::..." in its log lines) and holds the command lock for its
// whole duration, so no other request interleaves with a transfer's datagrams.
// Each datagram waits for the transport's time-out of the link (USB 50 ms, Wi-Fi
// 800 ms, wired 600 ms); the 't' and 'x' requests use the request retries. The
// progress callback runs on the caller's thread with the lock held.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "arm/motherboard/memory_block.h"
#include "arm/motherboard/parts/last_error.h"
#include "arm/motherboard/parts/request_channel.h"
#include "platform/clock.h"

// Called during memory transfers with (step, percent): step 0 once before the
// transfer, step 1 before every datagram and once more with 100 after the last.
using OrxProgressCallback = std::function<void(uint32_t step, uint32_t percent)>;

class cMemoryTransfers {
public:
    cMemoryTransfers(cRequestChannel& channel, cLastError& lastError, platform::Clock& clock,
                     const ILoggingLevel& logging);

    bool InitTransfer(std::span<const uint8_t> request);
    bool GetDatagram(uint16_t number, std::span<uint8_t> destination);
    bool SendDatagram(uint16_t number, std::span<const uint8_t> data);
    bool ReadMemory(uint8_t area, uint32_t offset, std::span<uint8_t> destination,
                    const OrxProgressCallback& progress);
    // Area 11 pauses 20 ms (on the clock) before each datagram.
    bool WriteMemory(std::span<const uint8_t> data, uint8_t area, uint32_t offset,
                     const OrxProgressCallback& progress);

    bool ReadMemoryBlocksIndex();
    // The index slot of block `blockId`, or -1 (the index was not read, or has no such block).
    int32_t GetMemoryBlockIndex(uint8_t blockId);
    bool ReadMemoryBlock(uint8_t blockId, std::vector<uint8_t>& data, const OrxProgressCallback& progress);
    bool ReadMemoryBlock(uint8_t area, uint32_t offset, std::vector<uint8_t>& data,
                         const OrxProgressCallback& progress);
    bool WriteMemoryBlock(std::span<const uint8_t> data, uint8_t blockId,
                          const OrxProgressCallback& progress);
    bool WriteMemoryBlock(std::span<const uint8_t> data, uint8_t area, uint32_t offset,
                          const OrxProgressCallback& progress);
    uint32_t IsMemorySMARTReady(bool* pReady);
    uint32_t AddSMARTToMemoryIndex();

    bool IsIndexOK() const { return m_bMemoryBlocksIndexOK; }
    sMemoryBlockIndex Index();
    // Forgets the index (at every open and close).
    void ForgetIndex();

private:
    // Datagrams of `datagramSize` bytes that carry `bytes`; raises when one transfer
    // cannot number them.
    uint32_t DatagramCount(std::size_t bytes, uint32_t datagramSize);
    bool ReadMemoryBlockAt(uint8_t area, uint32_t offset, std::vector<uint8_t>& data,
                           const OrxProgressCallback& progress);
    bool WriteMemoryBlockAt(std::span<const uint8_t> data, uint8_t area, uint32_t offset,
                            const OrxProgressCallback& progress);

    cRequestChannel& m_channel;
    cLastError& m_lastError;
    platform::Clock& m_clock;
    const ILoggingLevel& m_logging;
    bool m_bMemoryBlocksIndexOK = false;
    sMemoryBlockIndex m_MemoryBlocksIndex{};
};
