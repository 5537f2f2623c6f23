#pragma once
// The mover's kinematics interface over the kinematic model library: one cKinetra,
// owned, whose records are handed to the mover as the byte images it reads. The
// caller's kinematic-model lock guards it like the model it wraps.

#include <memory>
#include <string>

#include "movers/mover_kinematics.h"
#include "movers/scanning/scanner_kinetra_kinematics.h"
#include "vendorlibs/kinematics/kinetra.h"

class cKinetraKinematics final : public IMoverKinematics {
public:
    explicit cKinetraKinematics(std::unique_ptr<kinematics::cKinetra> model);

    // The model itself, for the mover that loads specs and solves samples with it.
    kinematics::cKinetra& Model() { return *m_model; }

    ResultCode GetNumberOfProbes(uint32_t& count) override;
    ResultCode GetProbeData(int32_t index, sProbeDataBlockBytes& block) override;
    ResultCode GetProbeComponentProperties(int32_t index,
                                           sProbeComponentPropertiesBytes& properties) override;
    ResultCode SolveProbePoint(const double position[3], const double matrix[9], const double point[3],
                               double result[3]) override;
    ResultCode ReadProbeTemplate(const std::string& path, sProbeCommonDataBytes& common,
                                 std::string& failedCall) override;
    ResultCode GetCurrentProbeModelValues(int32_t& kind, double& value7, double& value8,
                                          std::string& failedCall) override;
    std::string LastErrorText() override;
    IScannerKinematics* ScannerKinematics() override { return &m_scanner; }

private:
    std::unique_ptr<kinematics::cKinetra> m_model;
    cScannerKinetraKinematics m_scanner;
};

// The library's version as four numbers joined by points ("1.2.0.7").
std::string KinetraVersionText();

// A model of its own with the system clock, as the probe template search asks for.
std::unique_ptr<IMoverKinematics> MakeKinetraKinematics();
