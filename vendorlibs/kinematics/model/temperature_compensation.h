#pragma once
// Temperature compensation: lengths grow with temperature by their material's
// expansion coefficient. The arm's links (a and d of every axis, the flange
// offset) follow the temperature-compensation component; a probe follows its own
// coefficient. Temperatures are in degrees Celsius; 0 stands for "not measured".
//
// Parameters of the temperature-compensation component (a vars block):
//   ExpansionCoefficient   per kelvin (e.g. 2.3e-5 for aluminium)
//   ReferenceTemperature   the temperature of the nominal lengths, degrees Celsius

#include <optional>
#include <span>
#include <string>

#include "vendorlibs/kinematics/base/arm_geometry.h"
#include "vendorlibs/kinematics/base/probe_geometry.h"
#include "vendorlibs/kinematics/model/vars_block.h"
#include "vendorlibs/kinematics/result.h"

namespace kinematics {

inline constexpr std::size_t kTemperatureCount = 20;

struct TempCompParameters {
    double expansionCoefficient = 0.0;
    double referenceTemperature = 20.0;
};

ResultCode TempCompParametersFromVars(const VarsBlock& vars, TempCompParameters& parameters,
                                      std::string& error);

// The mean of the measured temperatures (those that are not 0), none when none is.
std::optional<double> MeanMeasuredTemperature(std::span<const float, kTemperatureCount> temperatures);

ArmGeometry CompensateArm(const ArmGeometry& nominal, const TempCompParameters& parameters,
                          double temperature);
ProbeGeometry CompensateProbe(const ProbeGeometry& nominal, double referenceTemperature, double temperature);

}  // namespace kinematics
