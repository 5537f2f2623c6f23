/*
 * Adapts the scanner's raw buffers to the typed interface of the kinematic model and back. Arm
 * blocks become an ArmSample, arrays of twelve doubles become a Frame, the model solves, and the
 * result goes into the caller's arrays. Solved poses are written after the model has reported
 * success, so a failing solve returns its code and leaves the caller's arrays as they were. Buffer
 * sizes cannot be checked here: the caller has to supply them in full.
 */
#include "movers/scanning/scanner_kinetra_kinematics.h"

#include <algorithm>
#include <span>

#include "vendorlibs/kinematics/kinetra.h"
#include "vendorlibs/kinematics/model/pose_block.h"

using namespace kinematics;

namespace {

// Views the twelve doubles in place; a shorter array would be read past its end, since the length
// is asserted here and not known.
Frame ReadPose(const double* pose)
{
    return Frame::FromExchange(std::span<const double, 12>(pose, 12));
}

void WritePose(const Frame& frame, double* pose)
{
    const std::array<double, 12> exchange = frame.ToExchange();
    std::copy(exchange.begin(), exchange.end(), pose);
}

}  // namespace

cScannerKinetraKinematics::cScannerKinetraKinematics(cKinetra& model,
                                                     std::function<void(const double*)> poseSolved)
    : m_model(model), m_poseSolved(std::move(poseSolved))
{
}

ResultCode cScannerKinetraKinematics::SolveV2(uint32_t armInfoWord, uint32_t positionWord,
                                              const uint8_t* armBlock, uint8_t* state1, uint8_t* state2,
                                              double* matrix)
{
    return SolveV3(armInfoWord, positionWord, armBlock, state1, state2, matrix, nullptr);
}

ResultCode cScannerKinetraKinematics::SolveV3(uint32_t armInfoWord, uint32_t positionWord,
                                              const uint8_t* armBlock, uint8_t* state1, uint8_t* state2,
                                              double* matrix, const double* extraPose)
{
    ArmSample sample;
    const auto* bytes = reinterpret_cast<const std::byte*>(armBlock);
    if (const ResultCode code = ReadArmSample(std::span<const std::byte>(bytes, kArmSampleBytes), sample);
        code != kOk)
        return code;
    SolvedPose pose;
    // Without an extra pose this is a default frame, but the model then gets a null pointer
    // instead of it, so the two cases stay distinct.
    const Frame extra = extraPose != nullptr ? ReadPose(extraPose) : Frame{};
    if (const ResultCode code =
            m_model.SolveV3(armInfoWord, positionWord, sample, pose, extraPose != nullptr ? &extra : nullptr);
        code != kOk)
        return code;
    // The solved joints go out twice, through two writers, and both buffers must hold
    // kKinematicStateBytes bytes.
    WriteKinematicState1(pose.joints, std::span<std::byte, kKinematicStateBytes>(
                                          reinterpret_cast<std::byte*>(state1), kKinematicStateBytes));
    WriteKinematicState2(pose.joints, std::span<std::byte, kKinematicStateBytes>(
                                          reinterpret_cast<std::byte*>(state2), kKinematicStateBytes));
    WritePose(pose.armFrame, matrix);
    return kOk;
}

ResultCode cScannerKinetraKinematics::SolveProbeModel(const double* pose, double* frame)
{
    Frame probeFrame;
    if (const ResultCode code = m_model.SolveProbeModel(ReadPose(pose), probeFrame); code != kOk) return code;
    WritePose(probeFrame, frame);
    return kOk;
}

ResultCode cScannerKinetraKinematics::SolveProbeModel(const double* pose, uint32_t count,
                                                      const double* points, double* frame, double* measured)
{
    // The points go through the scanner frame straight from the caller's array, a
    // stripe's thousands of them without a copy on either side.
    Frame probeFrame;
    if (const ResultCode code = m_model.SolveProbeModel(ReadPose(pose), probeFrame); code != kOk) return code;
    WritePose(probeFrame, frame);
    // Points lie as x, y, z triples, so point 2 is read from points[6] to points[8] and written to
    // the same places in measured. With a count of 0 the frame is still delivered.
    for (uint32_t i = 0; i < count; ++i) {
        const Eigen::Vector3d point(points[3 * i], points[3 * i + 1], points[3 * i + 2]);
        Eigen::Map<Eigen::Vector3d>(measured + 3 * i) = probeFrame * point;
    }
    return kOk;
}

ResultCode cScannerKinetraKinematics::SolveV4(const ::sLatchPoseRequest& request, double* matrix)
{
    kinematics::sLatchPoseRequest solve;
    solve.moverInputType = request.MoverInputType;
    // These locals must live as long as solve, which keeps pointers to them. An input that is null
    // in the request leaves its pointer in solve at the default, so the model can tell what it was
    // given.
    Frame pose, extra;
    ArmSample sample;
    if (request.pPose != nullptr) {
        pose = ReadPose(request.pPose);
        solve.framePose = &pose;
    }
    if (request.pExtraPose != nullptr) {
        extra = ReadPose(request.pExtraPose);
        solve.extraPose = &extra;
    }
    if (request.pArmBlock != nullptr) {
        const auto* bytes = reinterpret_cast<const std::byte*>(request.pArmBlock);
        if (const ResultCode code = ReadArmSample(std::span<const std::byte>(bytes, kArmSampleBytes), sample);
            code != kOk)
            return code;
        solve.armSample = &sample;
    }
    solve.armInfoWord = request.ArmInfoWord;
    solve.positionWord = request.PositionWord;
    Frame latch;
    if (const ResultCode code = m_model.SolveV4(solve, latch); code != kOk) return code;
    WritePose(latch, matrix);
    return kOk;
}

ResultCode cScannerKinetraKinematics::GetSelectedProbeID(uint64_t* probeId)
{
    // Checked here because the model takes a reference, which cannot express a missing output.
    if (probeId == nullptr) return kBadArgument;
    return m_model.GetSelectedProbeID(*probeId);
}

ResultCode cScannerKinetraKinematics::SelectProbeUsingID(uint64_t probeId)
{
    return m_model.SelectProbeUsingID(probeId);
}

ResultCode cScannerKinetraKinematics::InitProbeModel()
{
    return m_model.InitProbeModel();
}

void cScannerKinetraKinematics::PoseSolved(const double* matrix)
{
    if (m_poseSolved) m_poseSolved(matrix);
}
