/*
 * Keeps the time stamp and trigger index inside the raw bytes of the arm position block, so
 * copying the block carries both words along.
 */
#include "scanners/mover_frame.h"

#include <cstring>

namespace {

// Copying bytes works at any alignment, which matters in a packed struct; the machine's byte order
// applies.
uint32_t ReadWord(const uint8_t* block, std::size_t offset)
{
    uint32_t value = 0;
    std::memcpy(&value, block + offset, sizeof(value));
    return value;
}

void WriteWord(uint8_t* block, std::size_t offset, uint32_t value)
{
    std::memcpy(block + offset, &value, sizeof(value));
}

}  // namespace

uint32_t sMoverFrame::TimeStamp() const
{
    return ReadWord(ArmPosition, kArmBlockTimeStampOffset);
}

uint32_t sMoverFrame::TriggerIndex() const
{
    return ReadWord(ArmPosition, kArmBlockTriggerIndexOffset);
}

void sMoverFrame::SetTimeStamp(uint32_t value)
{
    WriteWord(ArmPosition, kArmBlockTimeStampOffset, value);
}

void sMoverFrame::SetTriggerIndex(uint32_t value)
{
    WriteWord(ArmPosition, kArmBlockTriggerIndexOffset, value);
}
