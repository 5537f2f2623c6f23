#pragma once
// What a simulated arm is: its boards, the structure versions it answers in, its
// firmware quirks, the rate of its events, its Wi-Fi bridge login and the contents
// of its memory blocks.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace simarm {

enum eSimBoardType : uint8_t {
    SIM_BOARD_MOTHER = 0,
    SIM_BOARD_ENCODER = 1,
    SIM_BOARD_EVENT = 2,
    SIM_BOARD_PROBE = 3,
    SIM_BOARD_FEATURE_PACK = 4,
    SIM_BOARD_SMART = 5,
};

struct sSimBoard {
    uint8_t type = SIM_BOARD_MOTHER;
    uint8_t subType = 0;
    uint8_t address = 0;
    uint8_t hardwareVersion = 1;
    uint8_t bootVersion = 1;
    uint8_t firmwareMajor = 1;
    uint8_t firmwareMinor = 0;
    uint8_t firmwareBuild = 0;
    uint8_t specific[2] = {0, 0};
    uint64_t id = 0;
    uint8_t errorCode = 0;
    uint8_t status = 0;  // encoders: bit 7 = reset done
    uint8_t temperature1 = 40;
    uint8_t temperature2 = 41;
    uint16_t busVoltage = 2400;
    uint32_t userRegister = 0;  // encoders: register 20
};

// The mother board's own values.
struct sSimMotherBoard {
    uint8_t hardwareVersion = 10;
    uint8_t firmwareMajor = 17;
    uint8_t firmwareMinor = 1;
    uint8_t bootVersion = 3;
    uint8_t picBootVersion = 2;
    uint8_t picFirmwareVersion = 8;
    uint8_t featurePackId = 3;
    uint8_t featurePackRevision = 1;
    uint8_t wifiChipsetType = 2;
    uint64_t securityId = 0x0102030405060708ull;
    uint64_t securityIdUid = 0x1112131415161718ull;
    uint64_t probeId = 0;
    uint8_t errorCode = 0;
    uint8_t statusFlags = 0x01;
    uint16_t batteryLevel = 800;
    uint8_t baseTemperature = 30;
    uint8_t externalTemperature = 22;
};

struct sSimArmConfig {
    sSimMotherBoard mother;
    // The bus boards in table order (the mother board comes first by itself).
    std::vector<sSimBoard> boards;
    uint8_t configurationVersion = 2;
    uint8_t statusVersion = 2;
    // Bytes a newer firmware adds after the status records.
    uint8_t statusExtraBytes = 0;
    // Firmware that refuses the version-1 'i' request (return code 3).
    bool rejectInitVersion1 = false;
    // Position events per second while the arm moves (generated from the clock).
    uint32_t eventRate = 0;
    // The joints move only where the generated specs' hinges are inside their limits.
    bool motionInsideJointLimits = false;
    // Events the arm can hold; beyond it the next 'E' answer carries return code 19.
    uint32_t eventBufferCapacity = 400;
    // Wi-Fi bridge on its login port: the login it accepts (empty user: none
    // needed, as on "FP2+"/"FP3+" arms).
    std::string bridgeUser;
    std::string bridgePassword;
    // Wi-Fi module behind bus address 254.
    std::string wifiSsid = "ARM-SIM";
    std::string wifiChannel = "11";
    std::string wifiPassword;
    std::string wifiSomId = "SOM-0042";
    // Memory blocks 1 to 5 and whether the index lists the two SMART blocks.
    bool smartBlocksInIndex = true;
    // Contents of memory block `id` (1 backup specs, 2 user specs, 3 probe specs,
    // 4 and 5 self-monitoring); empty: FixedTestBlock. This is where generated
    // specs plug in.
    std::function<std::vector<uint8_t>(uint8_t id)> blockContents;
};

// A 7-axis arm with ZT encoders (sub-type 2), an event board, a probe board, a
// self-monitoring board and a feature-pack board, answering in version 2.
sSimArmConfig DefaultSimArmConfig();
// A 6-axis arm with sub-type 0 encoders, an event board and a probe board: the
// arm that supports several readings per trigger.
sSimArmConfig ClassicSimArmConfig();
// The fixed test contents of memory block `id`.
std::vector<uint8_t> FixedTestBlock(uint8_t id);

}  // namespace simarm
