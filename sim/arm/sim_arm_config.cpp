/*
 * Builds two ready-made arm configurations and a reproducible pattern for memory blocks. Both
 * configurations list the encoders first, from address 1 up, then the event board at 8 and the
 * probe board at 9; the configuration and status answers report the boards in this order. They are
 * returned by value, so a caller can adjust one before handing it to cSimArm.
 */
#include "sim/arm/sim_arm_config.h"

#include <string>

namespace simarm {

sSimArmConfig DefaultSimArmConfig()
{
    sSimArmConfig config;
    for (uint8_t axis = 1; axis <= 7; ++axis) {
        sSimBoard encoder;
        encoder.type = SIM_BOARD_ENCODER;
        encoder.subType = 2;
        encoder.address = axis;
        encoder.hardwareVersion = 3;
        encoder.firmwareMajor = 59;  // 59 x 256 + 2 = 15106: has the user register
        encoder.firmwareMinor = 2;
        encoder.specific[0] = 0x10;  // model index 1: "ZT50"
        encoder.specific[1] = 0x05;
        encoder.id = 0xE000000000000000ull + axis;
        // Bit 7 is the encoder's reset bit, so the arm starts with its encoders in the reset
        // state.
        encoder.status = 0x80;
        encoder.userRegister = 0xA5000000u + axis;
        config.boards.push_back(encoder);
    }
    sSimBoard event{SIM_BOARD_EVENT, 2, 8, 2, 1, 5, 3, 0, {0, 0}, 0xEB00000000000008ull};
    sSimBoard probe{SIM_BOARD_PROBE, 0, 9, 2, 1, 4, 1, 0, {0, 0}, 0xB000000000000009ull};
    // Address 0x1A is 26, that is (0 + 1) x 16 + 10: monitoring slot 0.
    sSimBoard smart{SIM_BOARD_SMART, 0, 0x1A, 1, 1, 2, 0, 0, {0, 0}, 0x5A0000000000001Aull};
    sSimBoard featurePack{SIM_BOARD_FEATURE_PACK, 0, 10, 0, 2, 3, 4, 0, {0, 0}, 0};
    config.boards.insert(config.boards.end(), {event, probe, smart, featurePack});
    return config;
}

sSimArmConfig ClassicSimArmConfig()
{
    sSimArmConfig config;
    config.mother.hardwareVersion = 9;
    config.mother.featurePackId = 0;
    config.configurationVersion = 1;
    config.statusVersion = 1;
    for (uint8_t axis = 1; axis <= 6; ++axis) {
        sSimBoard encoder;
        encoder.type = SIM_BOARD_ENCODER;
        encoder.subType = 0;
        encoder.address = axis;
        encoder.firmwareMajor = 4;
        encoder.firmwareMinor = 2;
        encoder.id = 0xC000000000000000ull + axis;
        encoder.status = 0x80;
        config.boards.push_back(encoder);
    }
    config.boards.push_back({SIM_BOARD_EVENT, 1, 8, 2, 1, 5, 3, 0, {0, 0}, 0xEB00000000000008ull});
    config.boards.push_back({SIM_BOARD_PROBE, 0, 9, 2, 1, 4, 1, 0, {0, 0}, 0xB000000000000009ull});
    return config;
}

std::vector<uint8_t> FixedTestBlock(uint8_t id)
{
    // Block 3 lives in area 3, which transfers in whole 32-byte datagrams.
    const std::size_t size = id == 3 ? 320 : id <= 2 ? 1500 : 1000;
    const std::string title = "KELT TEST BLOCK " + std::to_string(id) + "\n";
    std::vector<uint8_t> block(size);
    // After the title each byte is the low byte of i * 31 + id, so contents differ between blocks.
    // In block 1 the title takes 18 bytes, and byte 18 is 559 mod 256 = 47.
    for (std::size_t i = 0; i < size; ++i)
        block[i] = i < title.size() ? static_cast<uint8_t>(title[i]) : static_cast<uint8_t>(i * 31 + id);
    return block;
}

}  // namespace simarm
