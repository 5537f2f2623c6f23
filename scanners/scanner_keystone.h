#pragma once
// The scanner's field of view: the two keystone records the clients receive and
// the keystone blocks a scanner keeps (the maximum one and the current one).

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// Four values of the field of view (48 bytes; the last 16 are the caller's).
struct sKeltKeyStone {
    double first;   // corner 0 X
    double second;  // corner 1 X
    double third;   // corner 3 Z
    double fourth;  // corner 2 Z
    uint8_t btCaller[16];
};
static_assert(sizeof(sKeltKeyStone) == 48);

// The whole keystone block (104 bytes; the last 16 are the caller's).
struct sKeltKeyStoneV2 {
    uint8_t Valid;
    uint8_t btReserved1[3];
    int32_t KeyStoneMode;
    double Corners[8];  // X0, Z0, X1, Z1, X2, Z2, X3, Z3 in millimetres
    int32_t CornerIndices[4];
    uint8_t btCaller[16];
};
static_assert(sizeof(sKeltKeyStoneV2) == 104);
static_assert(offsetof(sKeltKeyStoneV2, Corners) == 8);
static_assert(offsetof(sKeltKeyStoneV2, CornerIndices) == 72);

#pragma pack(pop)

// A keystone block as the scanner keeps it; UseKeyStone only means something in
// the current block.
struct sKeyStoneBlock {
    bool Valid = false;
    int32_t KeyStoneMode = -1;
    bool UseKeyStone = false;
    double Corners[8] = {};
    int32_t CornerIndices[4] = {-1, -1, -1, -1};

    // Corners X0, X1, Z3, Z2 into the first 32 bytes.
    void CopyTo(sKeltKeyStone& keyStone) const;
    // Valid, mode, corners and indices into the first 88 bytes.
    void CopyTo(sKeltKeyStoneV2& keyStone) const;
};
