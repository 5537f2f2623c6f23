/*
 * Copies the packed records of the connected arm into the structures the monitoring engine works
 * with. The two functions are independent and keep nothing between calls; each returns a new
 * object filled from its record.
 */
#include "monitoring/arm_monitoring.h"

#include <algorithm>
#include <cstring>

#include "foundation/log/log.h"

sSMARTArm ArmOfRecord(const sSMARTArmRecord& record)
{
    sSMARTArm arm;
    arm.ASID = record.qwArmSecurityId;
    arm.ASID_UID = record.qwArmUniqueId;
    // The order here ties component id 0 to axis A and id 7 to axis H.
    uint64_t* axes[8] = {&arm.AAxisID, &arm.BAxisID, &arm.CAxisID, &arm.DAxisID,
                         &arm.EAxisID, &arm.FAxisID, &arm.GAxisID, &arm.HAxisID};
    for (std::size_t i = 0; i < 8; ++i) *axes[i] = record.qwComponentIds[i];
    arm.ArmType = record.dwRecordKind;
    arm.ArmSubType = record.dwArmModel;
    arm.Volume = record.dwVolume;
    arm.Brand = record.dwArmBrand;
    arm.PerformanceLevel = record.dwPerformanceLevel;
    arm.Revision = record.dwArmVersion;
    // A name that fills all 80 bytes has no terminating zero, so the length is bounded by the
    // field.
    arm.SerialNumber.assign(record.szArmName, strnlen(record.szArmName, sizeof record.szArmName));
    return arm;
}

sSMARTComponentSet ComponentsOfRecord(const sSMARTArmComponents& record)
{
    sSMARTComponentSet set;
    if (record.dwCount > kMaxSMARTArmComponents)
        LogError("%lu components given, only %lu are kept", record.dwCount,
                 static_cast<unsigned long>(kMaxSMARTArmComponents));
    set.ComponentSetID = static_cast<int32_t>(record.dwComponentSetId);
    // The record holds 31 entries, so a count of 40 is logged and cut to 31; the loop must use
    // this cut count to stay inside the array.
    set.Count = static_cast<int32_t>(std::min<std::size_t>(record.dwCount, kMaxSMARTArmComponents));
    for (std::size_t i = 0; i < static_cast<std::size_t>(set.Count); ++i) {
        const sSMARTArmComponentEntry entry = record.Components[i];
        // Values are matched by position, so their order must follow the fields of
        // sSMARTArmComponent. dwFlag is not carried over.
        set.Components[i] = sSMARTArmComponent{entry.Type,
                                               entry.Address,
                                               entry.SubType,
                                               static_cast<uint32_t>(entry.DetailedType),
                                               entry.UniqueID,
                                               entry.HardwareVersion,
                                               entry.FirmwareVersion,
                                               entry.BootVersion};
    }
    return set;
}
