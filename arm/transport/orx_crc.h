#pragma once
// The two check sums of the arm motherboard protocol.
//  - ComputeCrc8: CRC-8/MAXIM of the 1-Wire bus (polynomial 0x31, reflected 0x8C,
//    initial value 0, no final XOR); guards direct commands and their answers.
//    Check value of "123456789": 0xA1.
//  - ComputeCrc16Aug: CRC-16/AUG-CCITT (polynomial 0x1021, MSB first, initial value
//    0x1D0F, no reflection, no final XOR); guards memory blocks.
//    Check value of "123456789": 0xE5CC.

#include <cstdint>
#include <span>

uint8_t ComputeCrc8(std::span<const uint8_t> bytes);
uint16_t ComputeCrc16Aug(std::span<const uint8_t> bytes);
