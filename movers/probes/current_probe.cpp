/*
 * Classifies probes and describes them to clients. A raw sensor type becomes a probe type through
 * SensorTypeToProbeType, and GetProbeTypeName turns that type and a sub-code into text, mostly
 * from the translation engine. Two functions build status flags, one for the mounted probe and one
 * for list entries, and share the same judgement of the qualification value. Apart from Reset,
 * nothing here changes a probe.
 */
#include "movers/probes/current_probe.h"

#include <array>

#include "foundation/translation/trans_engine.h"

namespace {

// The names of the further probe kinds 3 to 9, in order.
constexpr std::array<uint32_t, 7> kFurtherProbeTypeTexts = {10144, 10145, 10146, 10147, 10148, 10149, 10150};

}  // namespace

bool IsScannerProbeType(int32_t type)
{
    return type == PROBE_TYPE_QZ_SCANNER || type == PROBE_TYPE_BRX_SCANNER ||
           type == PROBE_TYPE_TRACKER_SCANNER;
}

bool IsScannerDataProbeType(int32_t type)
{
    return IsScannerProbeType(type) || type == PROBE_TYPE_TRACKER_2;
}

bool IsTrackerProbeType(int32_t type)
{
    return type == PROBE_TYPE_TRACKER_0 || type == PROBE_TYPE_TRACKER_1 || type == PROBE_TYPE_TRACKER_3;
}

void sCurrentProbe::Reset()
{
    qwProbeId = kNoProbeId;
    nProbeType = PROBE_TYPE_NONE;
    strProbeName.clear();
    // A qualification value of 0 would pass as acceptable, but the probe ID of 0 makes
    // UpdateProbeStatusFlags return before it looks at the value.
    fDiameter = fSecondValue = fQualificationValue = 0;
    btBlock.fill(std::byte{0});
    dwStatusFlags = 0;
    nListIndex = -1;
    // Not plain zeros: Clear writes the size words 208 and 88 back into the block and its common
    // data.
    ProbeData.Clear();
    bScannerPresent = false;
    btByte = 0;
    strSecondName.clear();
    fValues[0] = fValues[1] = 0;
    nScannerModel = -1;
    wWord = 0;
    nLastWord = -1;
}

// The two numberings differ, so a cast cannot replace the table: sensor type 0 gives probe type 2,
// while 1 gives 1. Sensor types 3 and 6 both give type 11, so a caller that must tell them apart
// has to keep the sensor type.
eProbeType SensorTypeToProbeType(uint32_t sensorType)
{
    switch (sensorType) {
        case 0:
            return PROBE_TYPE_CONTACT;
        case 1:
            return PROBE_TYPE_NON_CONTACT;
        case 2:
            return PROBE_TYPE_CONTACT_2;
        case 3:
        case 6:
            return PROBE_TYPE_EXTERNAL_SCANNER;
        case 4:
            return PROBE_TYPE_QZ_SCANNER;
        case 5:
            return PROBE_TYPE_BRX_SCANNER;
        case 7:
            return PROBE_TYPE_TRACKER_SCANNER;
        default:
            return PROBE_TYPE_NONE;
    }
}

uint32_t GetScannerModelIndex(const std::string& text)
{
    for (uint32_t model = 0; model <= 4; ++model) {
        // The lowest model number wins, not the leftmost text: "QZ3 QZ1" gives 1. The match is
        // case-sensitive.
        if (text.find("QZ" + std::to_string(model)) != std::string::npos) return model;
    }
    return 255;
}

std::string GetProbeTypeName(int32_t type, int32_t subCode)
{
    const cTransEngine& trans = GlobalTransEngine();
    switch (type) {
        case 1:
            return trans.GetString(10142);
        case 2:
            return trans.GetString(10143);
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
            // Type 3 reads index 0 (text 10144) and type 9 index 6 (text 10150), so the table must
            // keep one entry for each of these cases.
            return trans.GetString(kFurtherProbeTypeTexts[static_cast<std::size_t>(type - 3)]);
        case 10:
            return trans.GetString(10151);
        case 11:
            // For this type the probe list passes the sensor type as sub-code, which is how sensor
            // type 6 gets its own name.
            return subCode == 6 ? "Quarb scanner" : trans.GetString(10152);
        case 12:
            if (subCode == 0) return "Corvane-6.1R4";
            if (subCode >= 1 && subCode <= 4) return "QZ" + std::to_string(subCode);
            // Also the name when the caller has no sub-code to give, as with the -1 from the probe
            // list.
            return "QZx";
        case 13:
            return trans.GetString(subCode == 11 || subCode == 12 ? 10154 : 10223);
        case 20:
            return trans.GetString(10233);
        case 21:
            return trans.GetString(10234);
        case 22:
            return trans.GetString(10235);
        case 23:
            return trans.GetString(10236);
        case 24:
            if (subCode == 51) return trans.GetString(10245);
            if (subCode == 61) return trans.GetString(10275);
            return trans.GetString(10237);
        default:
            return trans.GetString(10141);
    }
}

namespace {

uint32_t QualificationFlags(float qualificationValue)
{
    // Written as a negated comparison so that NaN counts as not qualified, just like a negative
    // value.
    if (!(qualificationValue >= 0)) return 0;
    return qualificationValue <= 1 ? kProbeFlagQualified | kProbeFlagQualificationAcceptable
                                   : kProbeFlagQualified;
}

}  // namespace

uint32_t UpdateProbeStatusFlags(const sCurrentProbe& probe, uint64_t forcedProbeId)
{
    if (probe.qwProbeId == kNoProbeId) return 0;
    uint32_t flags = kProbeFlagKnown;
    if (probe.bScannerPresent) flags |= kProbeFlagScannerPresent;
    if (forcedProbeId != 0 && probe.qwProbeId == forcedProbeId) flags |= kProbeFlagForced;
    return flags | QualificationFlags(probe.fQualificationValue);
}

uint32_t UpdateProbeListStatusFlags(uint64_t entryId, float qualificationValue, uint64_t currentProbeId,
                                    uint64_t forcedProbeId)
{
    if (entryId == kNoProbeId) return 0;
    uint32_t flags = 0;
    if (forcedProbeId != 0 && entryId == forcedProbeId) flags |= kProbeFlagForced;
    // In a list entry this bit marks the probe that is current, whereas for the current probe
    // itself it only says that the ID is not 0.
    if (entryId == currentProbeId) flags |= kProbeFlagKnown;
    return flags | QualificationFlags(qualificationValue);
}
