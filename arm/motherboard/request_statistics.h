#pragma once
// Request statistics of the motherboard, read by the communication indicators of
// self-monitoring. Every count stops at 0xFFFFFFFF.

#include <array>
#include <cstdint>
#include <map>

inline constexpr std::size_t kRequestStatisticsSlots = 41;

// Operation codes of the error keys.
enum eOrxOperationCode : uint32_t {
    ORX_OP_SEND_INIT = 1,
    ORX_OP_RESET = 2,
    ORX_OP_GET_CONFIGURATION = 3,
    ORX_OP_GET_EVENTS = 4,
    ORX_OP_GET_STATUS = 5,
    ORX_OP_READ_MEMORY_BLOCK = 6,
    ORX_OP_WRITE_MEMORY = 7,
    ORX_OP_DIRECT_COMMAND = 9,
    ORX_OP_SEND_MELODIES = 10,
    ORX_OP_PLAY_STORED_MELODY = 11,
    ORX_OP_PLAY_CUSTOM_MELODY = 12,
    ORX_OP_FORCE_PROBE_MANAGEMENT = 13,
    ORX_OP_READ_MEMORY = 15,
    ORX_OP_LEDS_MANAGEMENT = 17,
    ORX_OP_GET_VARIABLE = 18,
    ORX_OP_SET_VARIABLE = 19,
    ORX_OP_SET_TRIGGER_GENERATOR = 20,
    ORX_OP_GET_REGISTER_VALUE = 21,
    ORX_OP_SET_P1_PARAMETER = 23,
    ORX_OP_GET_P1_PARAMETER = 24,
    ORX_OP_SET_RTCC = 25,
    ORX_OP_GET_RTCC = 26,
};

struct sRequestStatistics {
    // Requests that succeeded after retries that all followed bad or missing answers.
    uint32_t dwSucceededAfterBadAnswers = 0;
    // Requests that succeeded after at least one retry that followed a failed write.
    uint32_t dwSucceededAfterFailedWrites = 0;
    // Requests that failed on an answer code that allows no retry, or whose retries
    // ran out with at least as many retries after bad answers as after failed writes.
    uint32_t dwFailedOnAnswers = 0;
    // Requests that failed because no transport was open, or whose retries ran out
    // with more retries after failed writes.
    uint32_t dwFailedOnWrites = 0;
    // Failed board operations: slot -> (operation code x 256 + reason) -> count.
    std::array<std::map<uint16_t, uint32_t>, kRequestStatisticsSlots> errors{};
};

// The statistics slot of a direct command to bus `address`.
std::size_t StatisticsSlotOfAddress(uint8_t address);
// The statistics slot of a memory transfer in `area`.
std::size_t StatisticsSlotOfArea(uint8_t area);
// The error key of operation `operation` ending with `code`.
uint16_t StatisticsErrorKey(uint32_t operation, uint32_t code);
// Adds one to `count` unless it reached 0xFFFFFFFF.
void SaturatingIncrement(uint32_t& count);
