#pragma once
// The arm's calibration profile records (movers/calibration_profile_record.h) made
// from an assembly's name and its profile component.

#include <string_view>

#include "movers/calibration_profile_record.h"
#include "vendorlibs/kinematics/model/records.h"

// The records of a profile named `name` (UTF-8; cut to fit, zero-terminated) with
// the dates of its profile component.
sCalibrationProfileW MakeCalibrationProfileW(std::string_view name,
                                             const kinematics::SpecsComponent& profile);
sCalibrationProfileA MakeCalibrationProfileA(std::string_view name,
                                             const kinematics::SpecsComponent& profile);
