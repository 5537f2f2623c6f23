// The exchange of current values with the arm's two monitoring memory blocks.
#include <algorithm>
#include <cmath>

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "monitoring/database/monitoring_guard.h"
#include "monitoring/engine/smart_block.h"
#include "monitoring/engine/smart_thread.h"
#include "monitoring/engine/smart_time.h"

namespace {

// Starts from 0, the block format's value for no time, in case the conversion writes nothing.
uint32_t MonitoringSeconds(const platform::SystemTime& time)
{
    uint32_t seconds = 0;
    SmartTimeToSeconds(time, seconds);
    return seconds;
}

// Monitoring seconds are compared as signed values.
bool IsLater(uint32_t a, uint32_t b)
{
    // 0xFFFFFFFF thus counts as -1 and lies before 0, where an unsigned comparison would make it
    // the latest time of all.
    return static_cast<int32_t>(a) > static_cast<int32_t>(b);
}

// Carries the update time beside the record, because the record format has no field for it, yet
// the selection and the header both need it.
struct sExported {
    sSMARTBlockRecord record;
    uint32_t updatedOn;
};

}  // namespace

// The block has no records and a LastUpdateDateTime of 0. ImportArmMemoryBlocks() refuses such a
// block, so it cannot displace local values.
ResultCode cSMARTThread::CreateEmptyMemoryBlock(std::vector<uint8_t>& block)
{
    static constexpr const char* kMethod = "cSMARTThread::CreateEmptyMemoryBlock";
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, kMonitoringGuard, [&]() -> ResultCode {
        block.clear();
        if (RefuseUnlessInitialized(kMethod)) return ORX_ERROR_NOT_INITIALIZED;
        block = EncodeSMARTBlock(sSMARTBlockHeader{}, {});
        return 0;
    });
}

// Collects the current values, keeps the newest if there are too many, and encodes them under a
// header that bears the latest update time. The result is handed back in `block`; writing it to
// the arm is left to the caller.
ResultCode cSMARTThread::ExportToArmMemoryBlock(std::vector<uint8_t>& block, bool processStack)
{
    static constexpr const char* kMethod = "cSMARTThread::ExportToArmMemoryBlock";
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, kMonitoringGuard, [&]() -> ResultCode {
        block.clear();
        if (RefuseUnlessInitialized(kMethod)) return ORX_ERROR_NOT_INITIALIZED;
        if (processStack) {
            LogTrace("%lu records remaining in sample stack", GetSampleStackCount());
            // Runs before the values are gathered, so that samples still waiting can find their
            // way into this block.
            ComputeSampleStack(true);
        }
        std::vector<sExported> exported;
        {
            // The two locks cover m_CurrentValues and m_IndicatorDefinitions while both are read
            // together. They are released before the sorting and encoding, which work on copies.
            std::lock_guard stackLock(m_csSampleStack);
            std::lock_guard definitionsLock(m_csIndicatorDefinitions);
            for (const auto& [key, current] : m_CurrentValues) {
                const sSMARTIndicatorSample& value = current.Record;
                // The type comes from the definition, so a value without one cannot be told from
                // an event and is left out too.
                const auto definition = m_IndicatorDefinitions.find(value.IndicatorID);
                if (definition == m_IndicatorDefinitions.end()) {
                    if (IsLoggingLevelAtLeast30())
                        LogTrace("Indicator%lu - Definition not found", value.IndicatorID);
                    continue;
                }
                if (definition->second.Type == INDICATOR_TYPE_EVENT) {
                    if (IsLoggingLevelAtLeast30())
                        LogTrace("Indicator%lu - Event rejected", value.IndicatorID);
                    continue;
                }
                // Parameter1 = 3 and Parameter2 = 5 are packed as 0x00030005. Without the cast the
                // shift would be done on a signed int.
                const sSMARTBlockRecord record{
                    static_cast<uint32_t>(value.Parameter1) << 16 | value.Parameter2, value.IndicatorID,
                    static_cast<float>(value.Value), MonitoringSeconds(value.StartedOn),
                    MonitoringSeconds(value.EndedOn)};
                exported.push_back({record, MonitoringSeconds(value.UpdatedOn)});
            }
        }
        if (exported.size() > kSMARTBlockMaxRecords) {
            // The block keeps the values updated most recently, still in key order.
            std::vector<std::size_t> order(exported.size());
            // Indices are sorted instead of the entries, which keeps the original order available
            // for the second pass below.
            for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
            // Newest first. The stable sort lets entries of equal time stay in key order, so the
            // choice at the cut-off is the same from run to run.
            std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                return IsLater(exported[a].updatedOn, exported[b].updatedOn);
            });
            std::vector<bool> kept(exported.size(), false);
            // With 410 values the first 406 indices are marked and the 4 oldest drop out; the loop
            // below then copies the marked entries in key order.
            for (std::size_t i = 0; i < kSMARTBlockMaxRecords; ++i) kept[order[i]] = true;
            std::vector<sExported> newest;
            for (std::size_t i = 0; i < exported.size(); ++i)
                if (kept[i]) newest.push_back(exported[i]);
            LogWarn("%lu current values left out of the SMART block, which holds %lu records",
                    static_cast<unsigned long>(exported.size() - newest.size()),
                    static_cast<unsigned long>(kSMARTBlockMaxRecords));
            exported = std::move(newest);
        }
        sSMARTBlockHeader header;
        // One more than the last known count. The member itself is not advanced here, so a
        // repeated export gives the same number until it changes.
        header.dwNbWriteCycles = m_dwNbWriteCycles + 1;
        std::vector<sSMARTBlockRecord> records;
        for (const sExported& entry : exported) {
            records.push_back(entry.record);
            // Starts from 0 and takes the latest time of the records actually kept; without
            // records it stays 0.
            if (IsLater(entry.updatedOn, header.LastUpdateDateTime))
                header.LastUpdateDateTime = entry.updatedOn;
        }
        block = EncodeSMARTBlock(header, records);
        return 0;
    });
}

// Validates both blocks, picks the newer one and takes over its records if it is more recent than
// the local values. A block that is not newer is a normal outcome and returns 0; having no valid
// block is an error.
ResultCode cSMARTThread::ImportArmMemoryBlocks(std::span<const uint8_t> block0,
                                               std::span<const uint8_t> block1)
{
    static constexpr const char* kMethod = "cSMARTThread::ImportArmMemoryBlocks";
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, kMonitoringGuard, [&]() -> ResultCode {
        if (RefuseUnlessInitialized(kMethod) || RefuseUnlessSession(kMethod))
            return ORX_ERROR_NOT_INITIALIZED;
        // Read once, so both blocks are held against the same moment.
        const uint32_t now = MonitoringSeconds(Now());
        // Reset before the checks, so a failed import leaves no block chosen from an earlier run.
        m_lDestinationBlock = -1;

        struct sValidBlock {
            sSMARTBlockHeader header;
            std::vector<sSMARTBlockRecord> records;
        };
        // Every byte the header promises is checked before anything is used.
        const auto validate = [&](std::span<const uint8_t> bytes, long number) -> std::optional<sValidBlock> {
            std::string reason;
            const auto header = DecodeSMARTBlockHeader(bytes, number, reason);
            if (!header) {
                LogWarn("%s", reason);
                return std::nullopt;
            }
            // 0 is what a block without records carries, so there is nothing to import from it.
            if (header->LastUpdateDateTime == 0) {
                LogWarn("Block %ld: Invalid LastUpdateDateTime", number);
                return std::nullopt;
            }
            // A block dated in the future would win against the other block and the local values,
            // whatever its real age.
            if (IsLater(header->LastUpdateDateTime, now)) {
                LogWarn("Block %ld: Invalid LastUpdateDateTime. It is greater that dtNow", number);
                return std::nullopt;
            }
            auto records = DecodeSMARTBlockRecords(bytes, *header, number, reason);
            if (!records) {
                LogWarn("%s", reason);
                return std::nullopt;
            }
            return sValidBlock{*header, std::move(*records)};
        };
        // Both are checked even if the first is good, so each faulty block gets its warning and
        // one bad block does not spoil the other.
        const std::optional<sValidBlock> blocks[2] = {validate(block0, 0), validate(block1, 1)};
        int32_t chosen = -1;
        // With two valid blocks the later one wins, and equal times choose block 1: 501 against
        // 500 gives 0, 500 against 500 gives 1.
        if (blocks[0] && blocks[1])
            chosen =
                IsLater(blocks[0]->header.LastUpdateDateTime, blocks[1]->header.LastUpdateDateTime) ? 0 : 1;
        else if (blocks[0])
            chosen = 0;
        else if (blocks[1])
            chosen = 1;
        if (chosen < 0) RaiseError("No valid block to import from");
        const sValidBlock& block = *blocks[chosen];
        // These two are taken over even when the import is abandoned below, so the next export
        // continues the block's count: 7 stored becomes 8.
        m_lDestinationBlock = chosen;
        m_dwNbWriteCycles = block.header.dwNbWriteCycles;

        // Held from the comparison to the last update, so the decision and the changes rest on the
        // same current values.
        std::lock_guard lock(m_csSampleStack);
        // Without current values this stays 0, and a block with a positive time is then imported.
        uint32_t newest = 0;
        for (const auto& [key, current] : m_CurrentValues) {
            const uint32_t updated = MonitoringSeconds(current.Record.UpdatedOn);
            if (IsLater(updated, newest)) newest = updated;
        }
        // Equal times count as not newer, so a block that matches the local state is not imported
        // again.
        if (!IsLater(block.header.LastUpdateDateTime, newest)) {
            LogTrace("SMART - LocalDB more recent than Arm memory block. Importation aborted");
            return 0;
        }
        LogTrace("SMART - Arm memory block more recent than LocalDB. Importing from arm...");
        for (const sSMARTBlockRecord& record : block.records) {
            sSMARTIndicatorSample sample;
            sample.IndicatorID = record.IndicatorID;
            // Undoes the packing of the export: 0x00030005 gives 3 and 5.
            sample.Parameter1 = static_cast<uint16_t>(record.dwParameters >> 16);
            sample.Parameter2 = static_cast<uint16_t>(record.dwParameters & 0xFFFF);
            SmartSecondsToTime(static_cast<int32_t>(record.StartedOn), sample.StartedOn);
            SmartSecondsToTime(static_cast<int32_t>(record.EndedOn), sample.EndedOn);
            sample.Value = record.Value;
            sample.Kind = kSampleKindReplace;
            // A record that fails is logged and the rest still follow, so the import may be
            // partial and yet return 0.
            if (const ResultCode r = UpdateIndicatorSample(sample, false, true); r != 0)
                LogError("UpdateIndicatorSample(%lu) -> (0x%lX, %s)", record.IndicatorID, r, GetErrorText(r));
        }
        LogTrace("SMART - Importation done");
        return 0;
    });
}
