/*
 * Turns vars blocks and temperatures into the geometries that the solver's callers read. Both
 * models keep a nominal and a current geometry, and TempComp derives the current one from the
 * nominal one, so repeated calls do not add up. A probe model must be filled through Init or
 * InitUsingVarsBlock first; until then its getters and TempComp return kNotInitialized or 0.
 */
#include "vendorlibs/kinematics/model/model_objects.h"

#include "platform/format.h"
#include "vendorlibs/kinematics/log_sink.h"
#include "vendorlibs/kinematics/model/files.h"
#include "vendorlibs/kinematics/model/geometry_vars.h"

namespace kinematics {

// m_current copies m_nominal, not the moved-from parameter, so m_nominal must stay declared before
// m_current in the class.
cArmModel::cArmModel(ArmGeometry nominal, uint32_t modelCode, uint32_t volume,
                     std::optional<TempCompParameters> tempComp)
    : m_nominal(std::move(nominal)),
      m_current(m_nominal),
      m_modelCode(modelCode),
      m_volume(volume),
      m_tempComp(tempComp)
{
}

ResultCode cArmModel::TempComp(uint32_t modelCode, uint32_t volume, uint32_t axisCount,
                               std::span<const float, kTemperatureCount> temperatures)
{
    // On a mismatch m_current is left as the last accepted call set it.
    if (modelCode != m_modelCode || volume != m_volume || axisCount != m_nominal.axes.size()) {
        detail::LogLibraryError("cArmModel::TempComp - arm %lu/%lu/%lu given, model is %lu/%lu/%zu",
                                modelCode, volume, axisCount, m_modelCode, m_volume, m_nominal.axes.size());
        return kBadArgument;
    }
    const std::optional<double> temperature = MeanMeasuredTemperature(temperatures);
    m_current = (m_tempComp && temperature) ? CompensateArm(m_nominal, *m_tempComp, *temperature) : m_nominal;
    return kOk;
}

ResultCode cProbeModel::Init(std::string_view path)
{
    std::string text;
    if (const ResultCode result = detail::ReadWholeFile(path, kMaxVarsBlockBytes, text, m_lastError);
        result != kOk)
        return result;
    return InitUsingVarsBlock(text);
}

// Parses into locals and commits only after both steps succeed, so a failed load keeps the earlier
// model usable and changes only m_lastError.
ResultCode cProbeModel::InitUsingVarsBlock(std::string_view text)
{
    VarsBlock vars;
    ProbeGeometry geometry;
    ResultCode result = VarsBlock::Parse(text, vars, m_lastError);
    if (result == kOk) result = ProbeGeometryFromVars(vars, geometry, m_lastError);
    if (result != kOk) {
        detail::LogLibraryError("cProbeModel::Init - %s", m_lastError);
        return result;
    }
    m_vars = std::move(vars);
    m_nominal = geometry;
    // The copy above must come before this move. Any earlier compensation is dropped until the
    // next TempComp.
    m_current = std::move(geometry);
    m_initialised = true;
    m_lastError.clear();
    return kOk;
}

ResultCode cProbeModel::GetProbeCommonData(sProbeCommonData& data) const
{
    if (!m_initialised) return kNotInitialized;
    data = ProbeCommonDataFromVars(m_vars);
    return kOk;
}

ResultCode cProbeModel::GetValue(uint32_t index, float& value) const
{
    if (!m_initialised) return kNotInitialized;
    // The first test keeps the unsigned subtraction from wrapping. With the first index at 6,
    // index 9 of a contact probe reads values[3], the diameter.
    if (index < kFirstProbeValueIndex || index - kFirstProbeValueIndex >= m_current.values.size())
        return kIndexOutOfRange;
    value = static_cast<float>(m_current.values[index - kFirstProbeValueIndex]);
    return kOk;
}

uint32_t cProbeModel::GetKind() const
{
    return m_initialised ? EngineOfSensorType(m_nominal.sensorType) : 0;
}

ResultCode cProbeModel::TempComp(uint32_t, uint32_t, uint32_t,
                                 std::span<const float, kTemperatureCount> temperatures)
{
    if (!m_initialised) return kNotInitialized;
    const std::optional<double> temperature = MeanMeasuredTemperature(temperatures);
    // The reference temperature is read here, so a new one takes effect only at the next TempComp.
    m_current = temperature ? CompensateProbe(m_nominal, m_referenceTemperature, *temperature) : m_nominal;
    return kOk;
}

ResultCode cProbeModel::ExportVarsBlock(std::string& text) const
{
    if (!m_initialised) return kNotInitialized;
    // Writes the parameters as loaded; compensation never reaches m_vars.
    text = m_vars.ToText();
    return kOk;
}

}  // namespace kinematics
