#pragma once
// The motherboard's table of the arm's boards: what the configuration answer says
// about each board, what the status answers and position events add.

#include <array>
#include <cstdint>

enum eBoardType : uint32_t {
    BOARD_MOTHER = 0,
    BOARD_ENCODER = 1,
    BOARD_EVENT = 2,
    BOARD_PROBE = 3,
    BOARD_FEATURE_PACK = 4,
    BOARD_SMART = 5,
};

inline constexpr std::size_t kMaxBoards = 21;
inline constexpr std::size_t kReadingsPerEncoder = 8;
// Readings of one position event fit these many boards of each kind.
inline constexpr std::size_t kMaxEncoderBoards = 9;
inline constexpr std::size_t kMaxEventBoards = 2;
inline constexpr std::size_t kMaxProbeBoards = 3;

// One encoder reading. Sub-type 0 encoders fill position, sine and cosine; the ZT
// encoders (sub-types 1 and 2) fill status, raw angle and (sub-type 2) error code.
struct sEncoderReading {
    int32_t lPosition = 0;
    uint16_t wSine = 0;
    uint16_t wCosine = 0;
    uint8_t byStatus = 0;     // 3 bits used
    uint32_t dwRawAngle = 0;  // 29 bits
    uint16_t wErrorCode = 0;
    uint32_t dwTime = 0;  // 24-bit time stamp of the event
    uint32_t dwTriggerCounter = 0;
};

struct sMotherBoardStatus {
    uint8_t byBoardErrorCode = 0;
    uint8_t byStatusFlags = 0;
    uint16_t wBatteryLevel = 0;  // raw
    uint8_t byBaseTemperature = 0;
    uint8_t byExternalTemperature = 0;
    uint32_t dwFeaturePackID = 0;
    uint8_t byPICBootVersion = 0;
    uint8_t byPICFirmwareVersion = 0;
    uint8_t byFeaturePackRevision = 0;
    uint32_t dwWiFiChipsetType = 0;
    uint64_t qwArmSecurityID = 0;
    uint64_t qwArmSecurityID_UID = 0;
    uint8_t byPowerOffReceived = 0;
};

struct sEncoderBoardStatus {
    uint8_t byAxisLetter = 0;  // 64 + address: address 1 is 'A'
    uint8_t byBoardErrorCode = 0;
    uint8_t byBoardStatus = 0;  // bit 7: the encoder's reset (reference) is done
    uint8_t byHousingTemperature = 0;
    uint8_t byEncoderTemperature = 0;
    uint32_t dwNumberOfReadings = 0;  // in the current set
    uint16_t wArmBusVoltage = 0;      // ZT encoders
    uint32_t dwModelIndex = 0;        // ZT encoders: upper four bits of board-specific byte 1
    uint32_t dwUserRegister = 0;      // ZT encoders: register 20
    std::array<sEncoderReading, kReadingsPerEncoder> readings{};
};

// Status of the event, probe and self-monitoring boards.
struct sOtherBoardStatus {
    uint8_t byBoardErrorCode = 0;
    uint8_t byBoardStatus = 0;         // probe board: the probe byte of the last position event
    uint8_t byEventBoardData = 0;      // event board: the last value carried by a position event
    uint8_t byThirdStatus = 0;         // self-monitoring board
    uint8_t byInitialBoardStatus = 0;  // self-monitoring board: first status after a configuration
};

struct sBoardInfo {
    uint8_t byAddress = 0;                // bus address; 0 for the mother board
    uint32_t dwBoardType = BOARD_MOTHER;  // eBoardType
    uint32_t dwSubType = 0;
    uint8_t byHardwareVersion = 0;
    uint8_t byBootVersion = 0;
    uint8_t byFirmwareMajor = 0;
    uint8_t byFirmwareMinor = 0;
    uint8_t byFirmwareBuild = 0;
    std::array<uint8_t, 2> abyBoardSpecificData{};
    uint64_t qwBoardID = 0;  // the mother board's record holds the mounted probe's id
    sMotherBoardStatus mother;
    sEncoderBoardStatus encoder;
    sOtherBoardStatus other;

    // Firmware version as the capability tests compare it: major x 256 + minor.
    uint32_t FirmwareVersion() const { return byFirmwareMajor * 256u + byFirmwareMinor; }
};

// Arm kinds of the event board's sub-type.
const char* ArmKindLabel(uint32_t subType);
// ZT encoder model labels by model index ("ZT30" ...); nullptr for an unknown index.
const char* EncoderModelLabel(uint32_t modelIndex);
// Texts of the ZT encoders' error codes ("No description" for an unknown code).
const char* EncoderErrorText(uint32_t code);
