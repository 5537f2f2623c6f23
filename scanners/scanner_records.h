#pragma once
// The records the scanner drivers, the frame queues and the combination share.
// sScannerLine is a wire record (it follows the stripe header in the scanner
// chunks); sScannerFrame lives only in this process.

#include <array>
#include <cstddef>
#include <cstdint>

// One measured point of a stripe ("line"): sensor coordinates in a scanner frame,
// mover coordinates after combination; Valid 1 for a point, 0 for a gap.
#pragma pack(push, 4)
struct sScannerLine {
    double x = 0, y = 0, z = 0;
    double i = 0, j = 0, k = 0;
    int32_t Valid = 0;
};
#pragma pack(pop)
static_assert(sizeof(sScannerLine) == 52);
static_assert(offsetof(sScannerLine, i) == 24);
static_assert(offsetof(sScannerLine, Valid) == 48);

inline constexpr uint32_t kMaxScannerFramePoints = 8192;
inline constexpr std::size_t kMaxFrameTriggers = 10;
inline constexpr std::size_t kSensorItemSize = 60;

// One laser line exposure as a driver delivers it. pPoints (NbPoints entries,
// allocated with new[]) belongs to whoever holds the frame: the driver, then the
// scanner-frame queue, then the one that takes it out of the queue.
struct sScannerFrame {
    uint32_t NbPoints = 0;
    uint32_t NbValidPoints = 0;
    sScannerLine* pPoints = nullptr;
    uint32_t NbTriggers = 0;  // used entries (1 to 10) of the three trigger arrays
    float ExposureTime = 0;
    uint32_t FrameInfo = 0;
    int32_t TriggerNumber[kMaxFrameTriggers] = {};        // entry 0: the frame's own number
    float DelaySinceLastTrigger[kMaxFrameTriggers] = {};  // microseconds
    float DelaySinceExposure[kMaxFrameTriggers] = {};     // microseconds
    uint32_t ReceptionTick = 0;                           // stamped when queued
    std::array<std::byte, kSensorItemSize> SensorItem{};
};

// Frees the frame's points and empties it.
inline void FreeFramePoints(sScannerFrame& frame)
{
    delete[] frame.pPoints;
    frame.pPoints = nullptr;
    frame.NbPoints = 0;
    frame.NbValidPoints = 0;
}
