/*
 * Builds the two fixed-size records that describe the connected arm to self-monitoring. Both start
 * zeroed, so whatever is not filled in reads as zero. The arm record is a bounded copy of the
 * identity. The component set is filled through a small list helper that hands out the next free
 * entry, or null once the set is full, so each caller tests the entry before writing to it.
 */
#include "arm/mover/monitoring/monitoring_records.h"

#include <algorithm>
#include <cstring>

#include "arm/mover/orx_types.h"

namespace {

constexpr uint32_t kArmRecordKind = 7;

// Version 2 with minor 15 becomes 2.015, so minors up to 999 keep their order.
float DottedVersion(uint8_t major, uint8_t minor)
{
    return static_cast<float>(major) + static_cast<float>(minor) / 1000.0f;
}

// Appends to a set owned by the caller, which must outlive this helper. The set's own dwCount is
// the write position and has to be zero at the start.
class cComponentList {
public:
    explicit cComponentList(sSMARTArmComponents& set) : m_set(set) {}
    sSMARTArmComponentEntry* Add(uint32_t type)
    {
        // A full set stays unchanged; the new component is left out.
        if (m_set.dwCount >= kMaxSMARTArmComponents) return nullptr;
        sSMARTArmComponentEntry& entry = m_set.Components[m_set.dwCount++];
        entry.Type = type;
        return &entry;
    }
    // A bus board with its address, sub-type, versions and id.
    sSMARTArmComponentEntry* AddBoard(uint32_t type, const sBoardInfo& board, uint32_t flag)
    {
        sSMARTArmComponentEntry* entry = Add(type);
        if (entry != nullptr) {
            entry->Address = board.byAddress;
            entry->SubType = board.dwSubType;
            entry->UniqueID = board.qwBoardID;
            entry->HardwareVersion = board.byHardwareVersion;
            entry->BootVersion = board.byBootVersion;
            entry->FirmwareVersion = DottedVersion(board.byFirmwareMajor, board.byFirmwareMinor);
            entry->dwFlag = flag;
        }
        return entry;
    }

private:
    sSMARTArmComponents& m_set;
};

const sBoardInfo* FirstOfType(std::span<const sBoardInfo> boards, eBoardType type)
{
    // The result points into the caller's board table and is valid only as long as that table is.
    const auto found = std::find_if(boards.begin(), boards.end(),
                                    [&](const sBoardInfo& b) { return b.dwBoardType == type; });
    return found != boards.end() ? &*found : nullptr;
}

}  // namespace

sSMARTArmRecord MakeSMARTArmRecord(const sMonitoredArmIdentity& identity)
{
    sSMARTArmRecord record;
    std::memset(&record, 0, sizeof record);
    record.qwArmSecurityId = identity.qwSecurityId;
    record.qwArmUniqueId = identity.qwUniqueId;
    // Surplus ids are dropped, and missing ones stay zero from the memset.
    const std::size_t ids =
        std::min<std::size_t>(identity.componentIds.size(), std::size(record.qwComponentIds));
    std::memcpy(record.qwComponentIds, identity.componentIds.data(), ids * sizeof(uint64_t));
    record.dwRecordKind = kArmRecordKind;
    record.dwArmModel = identity.dwArmModel;
    record.dwVolume = identity.dwVolume;
    record.dwArmBrand = identity.dwArmBrand;
    record.dwPerformanceLevel = identity.dwPerformanceLevel;
    record.dwArmVersion = identity.dwArmVersion;
    if (!identity.armName.empty()) {
        // One byte is held back so that the zero from the memset always ends the name.
        const std::size_t length = std::min(identity.armName.size(), sizeof record.szArmName - 1);
        std::memcpy(record.szArmName, identity.armName.data(), length);
    }
    return record;
}

sSMARTArmComponents MakeSMARTArmComponents(std::span<const sBoardInfo> boards, int32_t armModel)
{
    sSMARTArmComponents set;
    std::memset(&set, 0, sizeof set);
    cComponentList list(set);
    // One mother board can give up to four entries: types 0 and 1 whenever it is found, types 2
    // and 3 only when its WiFi chipset or feature pack field is not zero.
    if (const sBoardInfo* mother = FirstOfType(boards, BOARD_MOTHER)) {
        if (sSMARTArmComponentEntry* entry = list.Add(0)) {
            entry->Address = mother->byAddress;
            entry->SubType = mother->dwSubType;
            entry->HardwareVersion = mother->byHardwareVersion;
            entry->BootVersion = mother->byBootVersion;
            entry->FirmwareVersion = DottedVersion(mother->byFirmwareMajor, mother->byFirmwareMinor);
        }
        if (sSMARTArmComponentEntry* entry = list.Add(1)) {
            entry->FirmwareVersion = mother->mother.byPICFirmwareVersion;
            entry->BootVersion = mother->mother.byPICBootVersion;
        }
        if (mother->mother.dwWiFiChipsetType != 0) {
            if (sSMARTArmComponentEntry* entry = list.Add(2)) {
                entry->SubType = mother->mother.dwWiFiChipsetType;
                entry->dwFlag = armModel != ARM_MODEL_TRI_VANE ? 1 : 0;
            }
        }
        if (mother->mother.dwFeaturePackID != 0) {
            if (sSMARTArmComponentEntry* entry = list.Add(3)) {
                entry->SubType = mother->mother.dwFeaturePackID;
                entry->HardwareVersion = mother->mother.byFeaturePackRevision;
                entry->dwFlag = 1;
            }
        }
    }
    for (const sBoardInfo& board : boards) {
        if (board.dwBoardType != BOARD_ENCODER) continue;
        sSMARTArmComponentEntry* entry = list.AddBoard(4, board, 0);
        // Entries are never released, so once the set is full no later encoder can fit either.
        if (entry == nullptr) break;
        if (board.dwSubType == 0) {
            // Sub-type 0 gets -1 in place of a model index and keeps the dotted version from
            // AddBoard.
            entry->DetailedType = -1;
        } else {
            entry->DetailedType = static_cast<int32_t>(board.encoder.dwModelIndex);
            // Replaces the dotted version that AddBoard has just stored.
            entry->FirmwareVersion = static_cast<float>(board.FirmwareVersion());
        }
    }
    // Only the first event board and the first probe board are listed, whereas the BOARD_SMART
    // loop below tries every board of its type.
    if (const sBoardInfo* event = FirstOfType(boards, BOARD_EVENT)) list.AddBoard(5, *event, 0);
    if (const sBoardInfo* probe = FirstOfType(boards, BOARD_PROBE)) list.AddBoard(6, *probe, 1);
    for (const sBoardInfo& board : boards)
        if (board.dwBoardType == BOARD_SMART) list.AddBoard(7, board, 0);
    return set;
}
