/*
 * Builds blank list entries and moves the file times and the calibration result in and out of
 * fields declared as raw bytes or a plain integer. An entry is zeroed first and then given its
 * size and empty marks, so a reader fills it afterwards. The Put and Get functions copy bits
 * without converting them, so each pair must agree on the layout.
 */
#include "legacyarms/tavero_probe_entries.h"

#include <bit>
#include <cstring>

#include "platform/wire_system_time.h"

namespace {

template <class Entry>
Entry Prepared()
{
    Entry entry;
    // Clears reserved bytes and text as well, so it has to come before the size and the -1 marks.
    std::memset(&entry, 0, sizeof entry);
    entry.dwSize = sizeof entry;
    entry.Info.nProbeWord2 = -1;
    entry.Info.nScannerModel = -1;
    return entry;
}

}  // namespace

sTaveroProbeEntryW PreparedProbeEntryW()
{
    return Prepared<sTaveroProbeEntryW>();
}

sTaveroProbeEntryA PreparedProbeEntryA()
{
    return Prepared<sTaveroProbeEntryA>();
}

namespace taveroentry {

void PutTimes(uint8_t (&block)[32], const platform::SystemTime& created, const platform::SystemTime& written)
{
    const sWireSystemTime times[2] = {ToWireSystemTime(created), ToWireSystemTime(written)};
    std::memcpy(block, times, sizeof times);
}

void GetTimes(const uint8_t (&block)[32], platform::SystemTime& created, platform::SystemTime& written)
{
    sWireSystemTime times[2];
    std::memcpy(times, block, sizeof times);
    created = FromWireSystemTime(times[0]);
    written = FromWireSystemTime(times[1]);
}

void PutResult(uint32_t& word, float result)
{
    word = std::bit_cast<uint32_t>(result);
}

float GetResult(uint32_t word)
{
    return std::bit_cast<float>(word);
}

}  // namespace taveroentry
