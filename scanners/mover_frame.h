#pragma once
// sMoverFrame: one frame of the mover as its scanner loop writes it (1,016 bytes);
// the scanner queues copies of it and the combination reads the fields below.

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kArmPositionBlockSize = 780;
// The time stamp and trigger index, the last two words of the arm position block.
inline constexpr std::size_t kArmBlockTimeStampOffset = 772;
inline constexpr std::size_t kArmBlockTriggerIndexOffset = 776;

enum eMoverInputType : int32_t {
    MOVER_INPUT_POSE = 1,  // the frame carries its own scanner pose (tracker)
    MOVER_INPUT_ARM = 2,
};

#pragma pack(push, 1)
struct sMoverFrame {
    int32_t MoverInputType = 0;
    uint8_t btReserved4[4] = {};
    double PoseRotation[9] = {};  // row by row
    double PoseTranslation[3] = {};
    uint32_t TimeSinceLastTrigger = 0;
    uint32_t ArmInfoWord = 0;   // first solving word
    uint32_t PositionWord = 0;  // second solving word
    uint8_t ArmPosition[kArmPositionBlockSize] = {};
    uint8_t HasExtraPose = 0;
    uint8_t btReserved897[7] = {};
    double ExtraRotation[9] = {};
    double ExtraTranslation[3] = {};
    int32_t ProbeFaceId = 0;
    uint32_t FaceData[2] = {};
    uint8_t btReserved1012[4] = {};

    uint32_t TimeStamp() const;
    uint32_t TriggerIndex() const;
    void SetTimeStamp(uint32_t value);
    void SetTriggerIndex(uint32_t value);
};
#pragma pack(pop)
static_assert(sizeof(sMoverFrame) == 1016);
static_assert(offsetof(sMoverFrame, PoseRotation) == 8);
static_assert(offsetof(sMoverFrame, PoseTranslation) == 80);
static_assert(offsetof(sMoverFrame, TimeSinceLastTrigger) == 104);
static_assert(offsetof(sMoverFrame, ArmInfoWord) == 108);
static_assert(offsetof(sMoverFrame, PositionWord) == 112);
static_assert(offsetof(sMoverFrame, ArmPosition) == 116);
static_assert(offsetof(sMoverFrame, HasExtraPose) == 896);
static_assert(offsetof(sMoverFrame, ExtraRotation) == 904);
static_assert(offsetof(sMoverFrame, ExtraTranslation) == 976);
static_assert(offsetof(sMoverFrame, ProbeFaceId) == 1000);
static_assert(offsetof(sMoverFrame, FaceData) == 1004);
