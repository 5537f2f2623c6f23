/*
 * Builds the wide and the ANSI form of one calibration profile record. Each maker clears its
 * record, writes the name in its own encoding and leaves the flag and the three dates to a shared
 * template, which relies on both records naming those fields alike.
 */
#include "arm/mover/specs/calibration_profile.h"

#include <cstring>
#include <span>

#include "platform/text.h"

namespace {

template <class Record>
void FillDates(Record& record, const kinematics::SpecsComponent& profile)
{
    record.byHasProfile = 1;
    record.stCreation = ToWireSystemTime(profile.dtCreationDateTime);
    record.stUpdate = ToWireSystemTime(profile.dtUpdateDateTime);
    record.stCalculation = ToWireSystemTime(profile.dtCalculationDateTime);
}

}  // namespace

sCalibrationProfileW MakeCalibrationProfileW(std::string_view name, const kinematics::SpecsComponent& profile)
{
    sCalibrationProfileW record;
    // Clears padding and unused name units too, because COrx hands the record out as raw bytes.
    std::memset(&record, 0, sizeof record);
    platform::WriteUtf16Field(name, std::as_writable_bytes(std::span(record.wszName)));
    FillDates(record, profile);
    return record;
}

sCalibrationProfileA MakeCalibrationProfileA(std::string_view name, const kinematics::SpecsComponent& profile)
{
    sCalibrationProfileA record;
    std::memset(&record, 0, sizeof record);
    platform::WriteAnsiField(name, std::as_writable_bytes(std::span(record.szName)));
    FillDates(record, profile);
    return record;
}
