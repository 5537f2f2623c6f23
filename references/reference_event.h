#pragma once
// The record of a reference lock event, queued by the reference holder and sent
// to clients as chunk 1006. 528 bytes, zero-filled, little-endian.

#include <cstddef>
#include <cstdint>

enum eReferenceKind : int32_t {
    REFERENCE_GRID_LOCATOR = 1,
    REFERENCE_SPACE_LOCATOR = 2,
    REFERENCE_TOOL_LOCATOR = 4,
    REFERENCE_PART_LOCATOR = 8,
    REFERENCE_LEAPFROG = 257,
};

#pragma pack(push, 1)
struct sReferenceEvent {
    uint64_t qwReferenceId;
    uint8_t bLocked;  // 1 locked, 0 unlocked
    uint8_t btReserved9[3];
    int32_t nReferenceKind;  // eReferenceKind
    char16_t wszName[64];
    uint8_t btReserved144[384];
};
#pragma pack(pop)
static_assert(sizeof(sReferenceEvent) == 528);
static_assert(offsetof(sReferenceEvent, nReferenceKind) == 12);
static_assert(offsetof(sReferenceEvent, wszName) == 16);
