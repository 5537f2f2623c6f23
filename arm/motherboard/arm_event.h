#pragma once
// The arm's events as the motherboard queues them: position events (encoder
// readings taken at a trigger), probe identification events and power-off events.

#include <array>
#include <cstdint>
#include <map>

#include "arm/motherboard/board_info.h"

enum eArmEventType : int32_t {
    ARM_EVENT_SYNCED_POSITION = 0,  // one reading of a set of several
    ARM_EVENT_POSITION = 1,
    ARM_EVENT_PROBE_ID = 2,
    ARM_EVENT_POWER_OFF = 3,
};

// First bytes of a position event: 9 on the wire with the trigger counter
// (structure version 1), 5 without (version 0, trigger counter 0).
struct sEventHeader {
    uint8_t byEventType = 0xFF;  // 0xFF: none yet
    uint8_t byEventSource = 0;
    std::array<uint8_t, 3> abyTimestamp{};  // 24-bit, little-endian
    uint32_t dwTriggerCounter = 0;

    uint32_t Timestamp() const { return abyTimestamp[0] | abyTimestamp[1] << 8 | abyTimestamp[2] << 16; }
};

inline constexpr std::size_t kEventHeaderSizeV1 = 9;
inline constexpr std::size_t kEventHeaderSizeV0 = 5;
inline constexpr std::size_t kEncoderReadingBytes = 6;
inline constexpr std::size_t kProbeIdEventBytes = 10;
inline constexpr std::size_t kPowerOffEventBytes = 2;

// One queued event.
struct sArmEvent {
    int32_t iEventType = -1;  // -1 until parsed
    sEventHeader header;      // position events
    uint8_t byProbeType = 0;  // probe identification
    uint64_t qwProbeID = 0;   // probe identification (big-endian on the wire)
    uint8_t bySource = 0;     // power-off
    // One array of readings per encoder sub-type; encoder board i of the table uses
    // entry i of the array of its own sub-type.
    std::array<std::array<std::array<uint8_t, kEncoderReadingBytes>, kMaxEncoderBoards>, 3> encoderReadings{};
    std::array<uint8_t, kMaxEventBoards> abyEventBoard{};
    std::array<uint8_t, kMaxProbeBoards> abyProbeBoard{};
    uint32_t dwQueueTime = 0;  // tick count when queued
    bool bThinnable = false;

    bool IsPosition() const
    {
        return iEventType == ARM_EVENT_SYNCED_POSITION || iEventType == ARM_EVENT_POSITION;
    }
};

// Counters of the events queue; the arm mover prints and clears them at a probe change.
struct sEventStatistics {
    uint32_t NbGetEvents = 0;                     // 'e' requests sent
    std::map<uint32_t, uint32_t> ArmBufferUsage;  // events in one answer -> answers
    uint32_t EventTooOld = 0;
    uint32_t BufferAlmostFull = 0;
    uint32_t NbPointCapturedDropped = 0;
};
