/*
 * Maps bus addresses and memory areas onto shared statistics slots, and packs an operation with
 * its failure reason into one 16-bit key.
 */
#include "arm/motherboard/request_statistics.h"

std::size_t StatisticsSlotOfAddress(uint8_t address)
{
    if ((address >= 1 && address <= 9) || (address >= 11 && address <= 14)) return address;
    // The self-monitoring boards 0x1A, 0x2A ... 0x7A.
    if ((address & 0x0F) == 0x0A && address >= 0x1A && address <= 0x7A) return 32 + (address >> 4);
    return 0;
}

std::size_t StatisticsSlotOfArea(uint8_t area)
{
    if (area == 3) return 13;
    // The self-monitoring boards' event memories.
    if (area >= 4 && area <= 10) return 29 + area;
    if (area == 11) return 14;
    return 0;
}

uint16_t StatisticsErrorKey(uint32_t operation, uint32_t code)
{
    // Operation 4 with code 0x25145E13 gives 4 x 256 + 19 = 1043; a code outside the range counts
    // under reason 0.
    uint32_t reason = (code >= 0x25145E00 && code <= 0x25145EFF) ? (code & 0xFF) : 0;
    return static_cast<uint16_t>(operation * 256 + reason);
}

void SaturatingIncrement(uint32_t& count)
{
    if (count != 0xFFFFFFFF) ++count;
}
