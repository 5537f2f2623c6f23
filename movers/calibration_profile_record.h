#pragma once
// The calibration profile records that a mover hands out (GetAvailableProfilesW and
// GetAvailableProfilesA) and that clients receive as they are: one per assembly of
// the kinematic model that carries a profile component, with the flag that it has
// one and the component's creation, update and calculation dates. Wide (332 bytes)
// and narrow (290 bytes).

#include <cstddef>
#include <cstdint>

#include "platform/wire_system_time.h"

#pragma pack(push, 1)

struct sCalibrationProfileW {
    char16_t wszName[40];
    uint16_t wReserved80;
    uint8_t byHasProfile;
    uint8_t byReserved83;
    sWireSystemTime stCreation;
    sWireSystemTime stUpdate;
    sWireSystemTime stCalculation;
    uint8_t btReserved132[200];
};
static_assert(sizeof(sCalibrationProfileW) == 332);
static_assert(offsetof(sCalibrationProfileW, byHasProfile) == 82);
static_assert(offsetof(sCalibrationProfileW, stCreation) == 84);
static_assert(offsetof(sCalibrationProfileW, stUpdate) == 100);
static_assert(offsetof(sCalibrationProfileW, stCalculation) == 116);

struct sCalibrationProfileA {
    char szName[40];
    uint8_t byReserved40;
    uint8_t byHasProfile;
    sWireSystemTime stCreation;
    sWireSystemTime stUpdate;
    sWireSystemTime stCalculation;
    uint8_t btReserved90[200];
};
static_assert(sizeof(sCalibrationProfileA) == 290);
static_assert(offsetof(sCalibrationProfileA, byHasProfile) == 41);
static_assert(offsetof(sCalibrationProfileA, stCreation) == 42);
static_assert(offsetof(sCalibrationProfileA, stUpdate) == 58);
static_assert(offsetof(sCalibrationProfileA, stCalculation) == 74);

#pragma pack(pop)
