#pragma once
// The probe that a mover believes to be mounted, the probe type codes with their
// display names, and the status flags of probes.

#include <array>
#include <cstdint>
#include <string>

#include "movers/probes/probe_records.h"

enum eProbeType : int32_t {
    PROBE_TYPE_NONE = 0,
    PROBE_TYPE_NON_CONTACT = 1,
    PROBE_TYPE_CONTACT = 2,
    PROBE_TYPE_CONTACT_2 = 10,
    PROBE_TYPE_EXTERNAL_SCANNER = 11,
    PROBE_TYPE_QZ_SCANNER = 12,
    PROBE_TYPE_BRX_SCANNER = 13,
    PROBE_TYPE_TRACKER_0 = 20,
    PROBE_TYPE_TRACKER_1 = 21,
    PROBE_TYPE_TRACKER_2 = 22,
    PROBE_TYPE_TRACKER_3 = 23,
    PROBE_TYPE_TRACKER_SCANNER = 24,
};

// The scanners that the mover drives: types 12, 13 and 24 make it create a scanner and run the scanner loop.
bool IsScannerProbeType(int32_t type);
// The scanners as clients see them (scanner data after each position, button 1 left to the scanner): those
// above and the tracker's type 22, which has no scanner loop of the mover.
bool IsScannerDataProbeType(int32_t type);
// Types 20, 21 and 23: the tracker's reflectors and probes (its type 22 is not one of them).
bool IsTrackerProbeType(int32_t type);

// Probe ID values with a meaning of their own.
inline constexpr uint64_t kNoProbeId = 0;
inline constexpr uint64_t kProbeChangingId = 255;

// Status flag bits of a probe.
inline constexpr uint32_t kProbeFlagKnown = 0x01;
inline constexpr uint32_t kProbeFlagForced = 0x02;
inline constexpr uint32_t kProbeFlagQualified = 0x04;
inline constexpr uint32_t kProbeFlagQualificationAcceptable = 0x08;
inline constexpr uint32_t kProbeFlagScannerPresent = 0x10;

struct sCurrentProbe {
    uint64_t qwProbeId = kNoProbeId;  // 255 during a probe change
    int32_t nProbeType = PROBE_TYPE_NONE;
    std::string strProbeName;
    float fDiameter = 0;
    float fSecondValue = 0;
    float fQualificationValue = 0;  // below 0: not qualified
    std::array<std::byte, 32> btBlock{};
    uint32_t dwStatusFlags = 0;
    int32_t nListIndex = -1;
    sProbeDataBlockBytes ProbeData;  // holds the probe common data
    bool bScannerPresent = false;
    uint8_t btByte = 0;
    std::string strSecondName;
    float fValues[2] = {0, 0};
    int32_t nScannerModel = -1;
    uint16_t wWord = 0;
    int32_t nLastWord = -1;

    sCurrentProbe() { Reset(); }
    // Forgets the probe, so that the next cycle identifies it again.
    void Reset();
};

// Sensor type (byte 6 of the probe common data) to probe type.
eProbeType SensorTypeToProbeType(uint32_t sensorType);
// 0..4 for the first of "QZ0".."QZ4" that occurs in `text`; 255 for none.
uint32_t GetScannerModelIndex(const std::string& text);
// The display name of a probe type with its sub-code.
std::string GetProbeTypeName(int32_t type, int32_t subCode);

// The status flags of the current probe (0 for ID 0); forcedProbeId 0 = none.
uint32_t UpdateProbeStatusFlags(const sCurrentProbe& probe, uint64_t forcedProbeId);
// The status flags of a probe-list entry.
uint32_t UpdateProbeListStatusFlags(uint64_t entryId, float qualificationValue, uint64_t currentProbeId,
                                    uint64_t forcedProbeId);
