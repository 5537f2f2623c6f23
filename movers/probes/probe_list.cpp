/*
 * Builds the client's probe list from the kinematic model in two passes: ReadItems fetches the raw
 * blocks of all probes, then FillEntry converts each into a record. One template serves the wide
 * and the narrow record; overloads pick the text fields and a compile-time switch picks the
 * encoding and the offsets. The type name and the status flags come from the current-probe
 * functions, so the list and the mounted probe are described by the same rules.
 */
#include "movers/probes/probe_list.h"
#include "movers/field_bytes.h"

#include <bit>
#include <cstring>
#include <span>
#include <type_traits>

#include "foundation/error_raising.h"
#include "movers/mover_kinematics.h"
#include "movers/probes/current_probe.h"
#include "platform/text.h"

namespace {

constexpr uint32_t kQualificationResultsVersion = 0x300;
constexpr std::size_t kWideMethodOffset = 440;
constexpr std::size_t kNarrowMethodOffset = 288;

// What both layouts carry, read from the model for probe `index`.
struct sProbeListItem {
    sProbeDataBlockBytes block;
    sProbeComponentPropertiesBytes properties;
};

// Reads everything before an entry is built, so a failing call on the last probe still gives no
// partial list. Item i belongs to model index i, and FillEntry relies on that.
void ReadItems(IMoverKinematics& model, std::vector<sProbeListItem>& items, ResultCode& result)
{
    uint32_t count = 0;
    if (const ResultCode code = model.GetNumberOfProbes(count); code != 0) {
        RaiseErrorCode(result, code, "m_pKinetra->GetNumberOfProbes -> 0x%lx (%s)", code, GetErrorText(code));
    }
    items.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const auto index = static_cast<int32_t>(i);
        if (const ResultCode code = model.GetProbeData(index, items[i].block); code != 0) {
            RaiseErrorCode(result, code, "m_pKinetra->GetProbeData -> 0x%lx (%s)", code, GetErrorText(code));
        }
        if (const ResultCode code = model.GetProbeComponentProperties(index, items[i].properties);
            code != 0) {
            RaiseErrorCode(result, code, "m_pKinetra->GetComponentProperties -> 0x%lx (%s)", code,
                           GetErrorText(code));
        }
    }
}

// These overloads hide the different member names of the two records, so FillEntry can name a
// field once for both.
std::span<std::byte> NameField(sProbeInfo& e)
{
    return FieldBytes(e.wszProbeName);
}
std::span<std::byte> NameField(sProbeInfoA& e)
{
    return FieldBytes(e.szProbeName);
}
std::span<std::byte> TypeNameField(sProbeInfo& e)
{
    return FieldBytes(e.wszProbeTypeName);
}
std::span<std::byte> TypeNameField(sProbeInfoA& e)
{
    return FieldBytes(e.szProbeTypeName);
}
std::span<std::byte> ModelTextField(sProbeInfo& e)
{
    return FieldBytes(e.wszModelText);
}
std::span<std::byte> ModelTextField(sProbeInfoA& e)
{
    return FieldBytes(e.szModelText);
}

// Writes at most `maxChars` characters of `text` into a wide or narrow field.
void SetText(std::span<std::byte> field, const std::string& text, std::size_t maxChars, bool wide)
{
    // The limit counts UTF-16 units for the narrow field too, so both records cut a text at the
    // same place before it is encoded.
    const std::string cut = platform::CutToUtf16Units(text, maxChars);
    if (wide) {
        platform::WriteUtf16Field(cut, field);
    } else {
        platform::WriteAnsiField(cut, field);
    }
}

template <class Entry>
void FillEntry(Entry& e, const sProbeListItem& item, int32_t index, uint64_t currentProbeId,
               uint64_t forcedProbeId)
{
    constexpr bool kWide = std::is_same_v<Entry, sProbeInfo>;
    constexpr std::size_t kMethodOffset = kWide ? kWideMethodOffset : kNarrowMethodOffset;
    // Starts from an empty record, so the fields that are set only for newer properties do not
    // keep old contents.
    e = Entry{};
    const sProbeDataBlockBytes& block = item.block;
    const sProbeCommonDataBytes common = block.Common();
    e.dDiameter = block.Diameter();
    e.dSecondValue = block.SecondValue();
    e.qwProbeId = block.ProbeId();
    e.dwModelByte1 = common.Byte44();
    e.dwModelByte2 = common.Byte45();
    e.dMoverValues[0] = block.Value196();
    e.dMoverValues[1] = block.Value200();
    SetText(NameField(e), block.Name(), 40, kWide);
    const uint32_t sensorType = common.SensorType();
    e.nProbeType = SensorTypeToProbeType(sensorType);
    // Only type 11 needs a sub-code here, as sensor types 3 and 6 share it. The others pass -1, so
    // a type 12 probe is listed as "QZx".
    const int32_t subCode =
        e.nProbeType == PROBE_TYPE_EXTERNAL_SCANNER ? static_cast<int32_t>(sensorType) : -1;
    SetText(TypeNameField(e), GetProbeTypeName(e.nProbeType, subCode), 40, kWide);
    // The length comes from the destination, which must not grow beyond the 32 bytes that Block32
    // offers.
    std::memcpy(e.btProbeBlock, block.Block32().data(), sizeof(e.btProbeBlock));
    const float qualification = item.properties.QualificationValue();
    // Stores the bit pattern of the float, not a rounded number: 1.0 becomes 0x3F800000.
    // EntryQualificationValue turns it back.
    e.dwProbeWord = std::bit_cast<uint32_t>(qualification);
    e.dwProbeFlags = UpdateProbeListStatusFlags(e.qwProbeId, qualification, currentProbeId, forcedProbeId);
    // The model index of the probe, which equals the entry's position in the list.
    e.nProbeWord2 = index;
    e.nScannerModel = -1;
    SetText(ModelTextField(e), common.Text46(), 32, kWide);
    e.dwModelValues[0] = common.Byte78();
    e.dwModelValues[1] = common.Word80();
    e.dwModelValues[2] = common.Word84();
    // Older properties are not read for a method or results; their entries keep the state from the
    // reset above.
    if (item.properties.Version() >= kQualificationResultsVersion) {
        // The method and results are written by byte offset, as the records have no common member
        // for them. The offsets must stay inside the record, because subspan does not check them.
        auto bytes = std::as_writable_bytes(std::span(&e, 1));
        probe_bytes::Write<int32_t>(bytes, kMethodOffset, item.properties.QualificationMethod());
        for (std::size_t r = 0; r < kQualificationResultCount; ++r) {
            // The results follow the 4-byte method: in the wide record result 0 goes to 444 and
            // result 13 to 496, ending at byte 499.
            probe_bytes::Write<int32_t>(bytes, kMethodOffset + 4 + 4 * r,
                                        item.properties.QualificationResult(r));
        }
    }
}

template <class Entry>
void BuildProbeList(IMoverKinematics& model, uint64_t currentProbeId, uint64_t forcedProbeId,
                    std::vector<Entry>& entries, ResultCode& result)
{
    // Cleared before the first model call, so that a raised error leaves the caller with an empty
    // list instead of the previous one.
    entries.clear();
    std::vector<sProbeListItem> items;
    ReadItems(model, items, result);
    std::vector<Entry> built(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        FillEntry(built[i], items[i], static_cast<int32_t>(i), currentProbeId, forcedProbeId);
    }
    // The caller's list is replaced only once all entries are complete.
    entries = std::move(built);
}

}  // namespace

// The record type of `entries` selects the template instance; this one writes UTF-16 texts and
// uses offset 440.
void BuildProbeListW(IMoverKinematics& model, uint64_t currentProbeId, uint64_t forcedProbeId,
                     std::vector<sProbeInfo>& entries, ResultCode& result)
{
    BuildProbeList(model, currentProbeId, forcedProbeId, entries, result);
}

// The narrow counterpart: ANSI texts and offset 288, with the same order and error behaviour.
void BuildProbeListA(IMoverKinematics& model, uint64_t currentProbeId, uint64_t forcedProbeId,
                     std::vector<sProbeInfoA>& entries, ResultCode& result)
{
    BuildProbeList(model, currentProbeId, forcedProbeId, entries, result);
}

float EntryQualificationValue(uint32_t probeWord)
{
    return std::bit_cast<float>(probeWord);
}
