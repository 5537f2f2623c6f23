#pragma once
// Entries of the Tavero probe lists: the probe id text of a probe file and the
// probe information record read from it, in a wide form (the clients' wide probe
// record) and a narrow one (the ANSI probe record). Layouts are fixed: 604 and
// 468 bytes.

#include <cstddef>
#include <cstdint>

#include "movers/machine_state.h"
#include "movers/machine_state_narrow.h"
#include "platform/clock.h"

#pragma pack(push, 1)
struct sTaveroProbeEntryW {
    uint32_t dwSize;
    char16_t wszIdText[18];
    sProbeInfo Info;
};
struct sTaveroProbeEntryA {
    uint32_t dwSize;
    char szIdText[18];
    uint8_t btReserved22[2];
    sProbeInfoA Info;
};
#pragma pack(pop)
static_assert(sizeof(sTaveroProbeEntryW) == 604);
static_assert(sizeof(sTaveroProbeEntryA) == 468);
static_assert(offsetof(sTaveroProbeEntryA, Info) == 24);

// Cleared, with its size and the two fields that stay -1 while empty.
sTaveroProbeEntryW PreparedProbeEntryW();
sTaveroProbeEntryA PreparedProbeEntryA();

// The fields of the probe record that hold more than their plain type.
namespace taveroentry {
// The file's creation and modification times (two SYSTEMTIME values, UTC).
void PutTimes(uint8_t (&block)[32], const platform::SystemTime& created, const platform::SystemTime& written);
void GetTimes(const uint8_t (&block)[32], platform::SystemTime& created, platform::SystemTime& written);
// The calibration result, a float in the record's 32-bit word.
void PutResult(uint32_t& word, float result);
float GetResult(uint32_t word);
}  // namespace taveroentry
