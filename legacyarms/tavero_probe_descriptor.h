#pragma once
// The probe descriptor block of the current probe record (208 bytes) as the
// Tavero mover fills it from a probe file.

#include <cstddef>
#include <cstdint>

#include "legacyarms/tavero_probe_records.h"
#include "platform/wire_system_time.h"

#pragma pack(push, 1)
struct sTaveroProbeDescriptor {
    uint32_t dwSize = 208;
    uint8_t btReserved4[4] = {};
    uint64_t qwProbeCode = 0;
    float fResult = -1;
    uint8_t btReserved20[44] = {};
    sWireSystemTime Created{}, Modified{};
    float fDiameter = 0;
    sTaveroProbeHeader Header;
    uint8_t btValid = 0;
    uint8_t btReserved189[3] = {};
    float fLength = 0, fPtmx = 0, fPtmy = 0;
    uint8_t btReserved204[4] = {};
};
#pragma pack(pop)
static_assert(sizeof(sTaveroProbeDescriptor) == 208);
static_assert(offsetof(sTaveroProbeDescriptor, Created) == 64);
static_assert(offsetof(sTaveroProbeDescriptor, Header) == 100);
static_assert(offsetof(sTaveroProbeDescriptor, fLength) == 192);
