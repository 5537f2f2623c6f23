#pragma once
// The records the scanner drivers, the frame queues and the combination share.
// sScannerDataHeader and sScannerLine are wire records (the stripe of the
// machine-state record and of the scanner chunks); sScannerFrame lives only in
// this process.

#include <array>
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// The head of a stripe: its point counts, the frame's exposure time and word, and
// the means of x, y, z, i, j, k over its valid points.
struct sScannerDataHeader {
    uint32_t dwLineCount;  // at most kMaxScannerLines
    uint32_t dwValidLineCount;
    float fExposureTime;
    uint32_t dwFrameWord;
    double dFrameValues[6];
};
static_assert(sizeof(sScannerDataHeader) == 64);

// One measured point of a stripe ("line"): sensor coordinates in a scanner frame,
// mover coordinates after combination; nValid 1 for a point, 0 for a gap.
struct sScannerLine {
    double dXYZ[3];
    double dIJK[3];
    int32_t nValid;  // 0 not valid
};
static_assert(sizeof(sScannerLine) == 52);
static_assert(offsetof(sScannerLine, dIJK) == 24);
static_assert(offsetof(sScannerLine, nValid) == 48);

#pragma pack(pop)

// Most points in a scanner frame and in a stripe.
inline constexpr std::size_t kMaxScannerLines = 8192;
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

// Owns the points of a frame taken off its queue: frees them when it goes, on
// every path (a raised error included).
class cTakenFramePoints {
public:
    explicit cTakenFramePoints(sScannerFrame& frame) : m_Frame(frame) {}
    ~cTakenFramePoints() { FreeFramePoints(m_Frame); }
    cTakenFramePoints(const cTakenFramePoints&) = delete;
    cTakenFramePoints& operator=(const cTakenFramePoints&) = delete;

private:
    sScannerFrame& m_Frame;
};
