#pragma once
// The sub-models that the kinematic model object hands out: the current arm model
// and the current probe model (and probe models read from template files). Each
// keeps its nominal geometry and the geometry compensated for the last
// temperatures it was given. Not thread-safe: the caller's kinematic-model lock
// guards them with the model object that owns them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vendorlibs/kinematics/base/arm_geometry.h"
#include "vendorlibs/kinematics/base/probe_geometry.h"
#include "vendorlibs/kinematics/model/records.h"
#include "vendorlibs/kinematics/model/temperature_compensation.h"
#include "vendorlibs/kinematics/model/vars_block.h"
#include "vendorlibs/kinematics/result.h"

namespace kinematics {

class cArmModel {
public:
    cArmModel(ArmGeometry nominal, uint32_t modelCode, uint32_t volume,
              std::optional<TempCompParameters> tempComp);

    // Compensates the arm for the temperatures. The model code, volume and axis
    // count must be this arm's (kBadArgument otherwise). 0 when accepted, also when
    // the specs hold no compensation or no temperature is measured (the nominal
    // geometry is then used).
    ResultCode TempComp(uint32_t modelCode, uint32_t volume, uint32_t axisCount,
                        std::span<const float, kTemperatureCount> temperatures);

    const ArmGeometry& Geometry() const { return m_current; }
    const ArmGeometry& NominalGeometry() const { return m_nominal; }

private:
    ArmGeometry m_nominal;
    ArmGeometry m_current;
    uint32_t m_modelCode;
    uint32_t m_volume;
    std::optional<TempCompParameters> m_tempComp;
};

class cProbeModel {
public:
    cProbeModel() = default;

    // Reads a probe specs file (a template) and builds the model from it.
    ResultCode Init(std::string_view path);
    // Builds the model from a probe's parameters (trailing zero padding allowed).
    ResultCode InitUsingVarsBlock(std::string_view text);
    void SetReferenceTemperature(double temperature) { m_referenceTemperature = temperature; }

    ResultCode GetProbeCommonData(sProbeCommonData& data) const;
    // The probe's header (the 88-byte probe common data) of an initialised model.
    ResultCode InitUsingString(sProbeCommonData& header) const { return GetProbeCommonData(header); }
    // The probe's values by index (see geometry_vars.h); kIndexOutOfRange otherwise.
    ResultCode GetValue(uint32_t index, float& value) const;
    // The calculation engine of the probe (eComponentEngine): 3 contact, 5 scanner,
    // 7 non-contact; 0 before Init.
    uint32_t GetKind() const;
    // Compensates the probe for the temperatures (the arm's identity is not checked);
    // 0 when accepted.
    ResultCode TempComp(uint32_t modelCode, uint32_t volume, uint32_t axisCount,
                        std::span<const float, kTemperatureCount> temperatures);
    // The probe's parameters as a vars block text.
    ResultCode ExportVarsBlock(std::string& text) const;

    const ProbeGeometry& Geometry() const { return m_current; }
    const std::string& LastErrorText() const { return m_lastError; }

private:
    bool m_initialised = false;
    VarsBlock m_vars;
    ProbeGeometry m_nominal;
    ProbeGeometry m_current;
    double m_referenceTemperature = 20.0;
    std::string m_lastError;
};

}  // namespace kinematics
