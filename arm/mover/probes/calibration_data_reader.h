#pragma once
// Calibration data-set files as the probe calibration reads them.
//  - ReadDataSetProbeId: the probe a data set was measured with, its header's
//    "Probe" property and that property's "ID" item ("%llu").
//  - MakeCalibrationFileReader: the reader the kinematic library's calibration
//    objects call for every matching file. Each scan line with a valid raw arm
//    sample becomes one pose: its encoder readings (every latch of a text body,
//    latch 0 of each raw sample of a binary body, at most 8 readings), the number of
//    encoders of the header ("Nb encoders", 1 to 8) and its valid scanner points;
//    the sphere's diameter comes from the header's "Artefact" property, item
//    "Diameter" (0: not known). A file must lie inside the folder the reader was
//    made for once its links are followed.
// Every data set is closed on every path, a failed read included.

#include <cstdint>
#include <filesystem>
#include <string>

#include "foundation/result_codes.h"
#include "vendorlibs/kinematics/solve/probe_calibration.h"

// Opens the file, reads the probe ID and closes it. Raises "Could not open '%s'"
// with the system path (the result code becomes 0x25145E03), "'Probe' property is
// empty" or "Unable to find 'Probe.ID' property".
uint64_t ReadDataSetProbeId(const std::string& systemPath, ResultCode& result);

kinematics::CalibrationFileReader MakeCalibrationFileReader(const std::filesystem::path& root);
