/*
 * Reads the compensation parameters from a vars block, averages the measured temperatures and
 * scales the lengths of arm and probe linearly. Scaling works on copies of the nominal geometry;
 * feeding a compensated one back in would apply the factor twice.
 */
#include "vendorlibs/kinematics/model/temperature_compensation.h"

namespace kinematics {

ResultCode TempCompParametersFromVars(const VarsBlock& vars, TempCompParameters& parameters,
                                      std::string& error)
{
    VarsReader reader(vars, "temperature compensation");
    TempCompParameters result;
    result.expansionCoefficient = reader.Number("ExpansionCoefficient", -1e-3, 1e-3);
    result.referenceTemperature = reader.Number("ReferenceTemperature", -50.0, 150.0);
    if (!reader.Ok()) {
        error = reader.Error();
        return kInvalidSpecs;
    }
    // Assigned only after both values passed, so a failure leaves the caller's parameters
    // unchanged.
    parameters = result;
    return kOk;
}

std::optional<double> MeanMeasuredTemperature(std::span<const float, kTemperatureCount> temperatures)
{
    double sum = 0.0;
    int count = 0;
    for (const float temperature : temperatures) {
        // Unmeasured entries must not pull the mean down: 20, 0 and 22 give 21, not 14.
        if (temperature == 0.0f) continue;
        sum += temperature;
        ++count;
    }
    if (count == 0) return std::nullopt;
    return sum / count;
}

ArmGeometry CompensateArm(const ArmGeometry& nominal, const TempCompParameters& parameters,
                          double temperature)
{
    // With 2.3e-5 per kelvin and 10 degrees above the reference the factor is 1.00023, so 1000
    // becomes 1000.23.
    const double scale =
        1.0 + parameters.expansionCoefficient * (temperature - parameters.referenceTemperature);
    ArmGeometry compensated = nominal;
    for (AxisGeometry& axis : compensated.axes) {
        axis.a *= scale;
        axis.d *= scale;
    }
    compensated.flange.translation *= scale;
    return compensated;
}

ProbeGeometry CompensateProbe(const ProbeGeometry& nominal, double referenceTemperature, double temperature)
{
    ProbeGeometry compensated = nominal;
    compensated.mount.translation *=
        1.0 + nominal.expansionCoefficient * (temperature - referenceTemperature);
    return compensated;
}

}  // namespace kinematics
