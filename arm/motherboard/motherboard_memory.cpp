// The arm's memory operations, carried out by the memory transfers.
#include "arm/motherboard/motherboard.h"

// Forwards the memory calls unchanged to m_memory and returns its results as they are. That part
// was constructed with the same request channel and last-error object as the other operations, so
// transfers share the link and the error state with them. Access comes as single datagrams, as
// ranges given by area and offset, or as blocks.
bool COrxMotherboard::InitTransfer(std::span<const uint8_t> request)
{
    return m_memory.InitTransfer(request);
}

bool COrxMotherboard::GetDatagram(uint16_t number, std::span<uint8_t> destination)
{
    return m_memory.GetDatagram(number, destination);
}

bool COrxMotherboard::SendDatagram(uint16_t number, std::span<const uint8_t> data)
{
    return m_memory.SendDatagram(number, data);
}

bool COrxMotherboard::ReadMemory(uint8_t area, uint32_t offset, std::span<uint8_t> destination,
                                 const OrxProgressCallback& progress)
{
    return m_memory.ReadMemory(area, offset, destination, progress);
}

bool COrxMotherboard::WriteMemory(std::span<const uint8_t> data, uint8_t area, uint32_t offset,
                                  const OrxProgressCallback& progress)
{
    return m_memory.WriteMemory(data, area, offset, progress);
}

bool COrxMotherboard::ReadMemoryBlocksIndex()
{
    return m_memory.ReadMemoryBlocksIndex();
}

int32_t COrxMotherboard::GetMemoryBlockIndex(uint8_t blockId)
{
    return m_memory.GetMemoryBlockIndex(blockId);
}

// Finds the block by its ID; the overload below takes an area and an offset instead, and both fill
// a vector rather than a span of fixed size.
bool COrxMotherboard::ReadMemoryBlock(uint8_t blockId, std::vector<uint8_t>& data,
                                      const OrxProgressCallback& progress)
{
    return m_memory.ReadMemoryBlock(blockId, data, progress);
}

bool COrxMotherboard::ReadMemoryBlock(uint8_t area, uint32_t offset, std::vector<uint8_t>& data,
                                      const OrxProgressCallback& progress)
{
    return m_memory.ReadMemoryBlock(area, offset, data, progress);
}

bool COrxMotherboard::WriteMemoryBlock(std::span<const uint8_t> data, uint8_t blockId,
                                       const OrxProgressCallback& progress)
{
    return m_memory.WriteMemoryBlock(data, blockId, progress);
}

// Here the data comes before the area and the offset, whereas the matching read takes it after
// them.
bool COrxMotherboard::WriteMemoryBlock(std::span<const uint8_t> data, uint8_t area, uint32_t offset,
                                       const OrxProgressCallback& progress)
{
    return m_memory.WriteMemoryBlock(data, area, offset, progress);
}

// Passes on a 32-bit result, not the bool of the transfers, so the two must not be tested alike.
uint32_t COrxMotherboard::IsMemorySMARTReady(bool* pReady)
{
    return m_memory.IsMemorySMARTReady(pReady);
}

uint32_t COrxMotherboard::AddSMARTToMemoryIndex()
{
    return m_memory.AddSMARTToMemoryIndex();
}

// Returned by value, so the caller holds its own object and not a reference into m_memory.
sMemoryBlockIndex COrxMotherboard::GetMemoryBlocksIndex()
{
    return m_memory.Index();
}
