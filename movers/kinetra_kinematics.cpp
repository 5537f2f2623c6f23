/*
 * Adapts one cKinetra model to the interface the mover uses. Calls go to the model, and its typed
 * records are copied byte for byte into the fixed-size blocks the mover reads. Result codes are
 * passed on, and outputs are generally filled only after the library call has succeeded. Where
 * several library calls are involved, `failedCall` names the one that failed, so the caller can
 * report it together with the code.
 */
#include "movers/kinetra_kinematics.h"

#include <array>
#include <cstring>

#include "platform/format.h"
#include "vendorlibs/kinematics/model/version.h"

using namespace kinematics;

namespace {

// The size check happens at compile time, so a library record that grows or shrinks stops the
// build instead of being cut off or read past its end.
template <class Record, std::size_t N>
void CopyRecord(const Record& record, std::array<std::byte, N>& bytes)
{
    static_assert(sizeof(Record) == N, "the record and its byte image differ in size");
    std::memcpy(bytes.data(), &record, N);
}

}  // namespace

// m_scanner refers to the model inside m_model, so m_model must stay declared first and `model`
// must not be null. The initialiser uses *m_model because the parameter is already empty after the
// move.
cKinetraKinematics::cKinetraKinematics(std::unique_ptr<cKinetra> model)
    : m_model(std::move(model)), m_scanner(*m_model)
{
}

ResultCode cKinetraKinematics::GetNumberOfProbes(uint32_t& count)
{
    return m_model->GetNumberOfProbes(count);
}

ResultCode cKinetraKinematics::GetProbeData(int32_t index, sProbeDataBlockBytes& block)
{
    sProbeData data;
    if (const ResultCode result = m_model->GetProbeData(index, data); result != kOk) return result;
    CopyRecord(data, block.bytes);
    return kOk;
}

ResultCode cKinetraKinematics::GetProbeComponentProperties(int32_t index,
                                                           sProbeComponentPropertiesBytes& properties)
{
    SpecsComponent component;
    if (const ResultCode result = m_model->GetComponentProperties(KIND_PROBE, -1, index, component);
        result != kOk)
        return result;
    CopyRecord(component, properties.bytes);
    return kOk;
}

ResultCode cKinetraKinematics::SolveProbePoint(const double position[3], const double matrix[9],
                                               const double point[3], double result[3])
{
    // The pose record holds the frame's axes row by row, then its origin: the
    // library's exchange form.
    std::array<double, 12> exchange{};
    // The nine matrix values fill elements 0 to 8 and the position elements 9 to 11, so
    // position[2] lands in exchange[11].
    std::memcpy(exchange.data(), matrix, 9 * sizeof(double));
    std::memcpy(exchange.data() + 9, position, 3 * sizeof(double));
    const Eigen::Vector3d in(point[0], point[1], point[2]);
    Eigen::Vector3d out;
    Frame probeFrame;
    // The call works on spans of points; here each holds a single one. probeFrame is required by
    // the call but not passed on.
    if (const ResultCode code =
            m_model->SolveProbeModel(Frame::FromExchange(exchange), {&in, 1}, probeFrame, {&out, 1});
        code != kOk)
        return code;
    for (int i = 0; i < 3; ++i) result[i] = out[i];
    return kOk;
}

ResultCode cKinetraKinematics::ReadProbeTemplate(const std::string& path, sProbeCommonDataBytes& common,
                                                 std::string& failedCall)
{
    std::unique_ptr<cProbeModel> probeModel;
    // `failedCall` is set only on failure, and `common` is written only after both calls have
    // succeeded.
    if (const ResultCode result = m_model->GetProbeModelUsingFilesPath(path, probeModel); result != kOk) {
        failedCall = "Kinetra.GetProbeModelUsingFilesPath";
        return result;
    }
    sProbeCommonData data;
    if (const ResultCode result = probeModel->GetProbeCommonData(data); result != kOk) {
        failedCall = "pProbeModel->GetProbeCommonData";
        return result;
    }
    CopyRecord(data, common.bytes);
    return kOk;
}

ResultCode cKinetraKinematics::GetCurrentProbeModelValues(int32_t& kind, double& value7, double& value8,
                                                          std::string& failedCall)
{
    const cProbeModel* probeModel = m_model->GetCurrentProbeModel();
    uint64_t selected = 0;
    const ResultCode selection = m_model->GetSelectedProbeID(selected);
    // A missing model is normal only if the selection agrees: nothing initialised, or a successful
    // query with ID 0. Any other case goes on to the error below.
    if (probeModel == nullptr && (selection == kNotInitialized || (selection == kOk && selected == 0))) {
        // No probe mounted, or no specs loaded (a tracker's reflector needs none):
        // no probe model, and nothing wrong.
        kind = 0;
        value7 = value8 = 0;
        return kOk;
    }
    if (probeModel == nullptr) {
        failedCall = "pKinetra->GetCurrentProbeModel";
        return kNotInitialized;
    }
    // `kind` is set before the values are read, so it is valid even when GetValue fails
    // afterwards.
    kind = static_cast<int32_t>(probeModel->GetKind());
    value7 = value8 = 0;
    // Other probe kinds succeed with both values at 0.
    if (kind != ENGINE_NON_CONTACT_PROBE) return kOk;
    float first = 0.0f;
    float second = 0.0f;
    // The library delivers floats, so they go into locals first; if either read fails, value7 and
    // value8 both stay 0.
    ResultCode result = probeModel->GetValue(7, first);
    if (result == kOk) result = probeModel->GetValue(8, second);
    if (result != kOk) {
        failedCall = "pProbeModel->GetValue";
        return result;
    }
    value7 = first;
    value8 = second;
    return kOk;
}

std::string cKinetraKinematics::LastErrorText()
{
    return m_model->LastErrorText();
}

std::unique_ptr<IMoverKinematics> MakeKinetraKinematics()
{
    return std::make_unique<cKinetraKinematics>(std::make_unique<cKinetra>());
}

std::string KinetraVersionText()
{
    const uint64_t version = kinematics::GetVersion();
    return platform::Format("%u.%u.%u.%u", static_cast<uint32_t>(version >> 48 & 0xFFFF),
                            static_cast<uint32_t>(version >> 32 & 0xFFFF),
                            static_cast<uint32_t>(version >> 16 & 0xFFFF),
                            static_cast<uint32_t>(version & 0xFFFF));
}
