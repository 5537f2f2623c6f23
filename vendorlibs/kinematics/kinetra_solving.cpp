// The kinematic model object: solving samples with the current sub-models.

#include "vendorlibs/kinematics/kinetra.h"
#include "vendorlibs/kinematics/kinetra_detail.h"

namespace kinematics {

// The arm model is required and the probe model optional: without one, SolvePose gets a null
// probe. The pointer to the geometry is only borrowed from m_probeModel for the call.
ResultCode cKinetra::SolveWithModels(uint32_t axisCount, uint32_t readingCount, const ArmSample& sample,
                                     const Frame* extraPose, SolvedPose& pose)
{
    if (!m_armModel) return Fail(kNotInitialized, "Solve: the arm model is not built (InitSubModels)");
    std::string error;
    const ProbeGeometry* probe = m_probeModel ? &m_probeModel->Geometry() : nullptr;
    if (const ResultCode result = SolvePose(m_armModel->Geometry(), probe, sample, axisCount, readingCount,
                                            m_standardDeviation, extraPose, pose, error);
        result != kOk)
        return FailWith(result, "Solve: " + error);
    return kOk;
}

ResultCode cKinetra::SolveV2(uint32_t axisCount, uint32_t readingCount, const ArmSample& sample,
                             SolvedPose& pose)
{
    return SolveWithModels(axisCount, readingCount, sample, nullptr, pose);
}

ResultCode cKinetra::SolveV3(uint32_t axisCount, uint32_t readingCount, const ArmSample& sample,
                             SolvedPose& pose, const Frame* extraPose)
{
    return SolveWithModels(axisCount, readingCount, sample, extraPose, pose);
}

// Gets the arm pose in one of two ways, then applies the probe model to it. Input type 1 brings
// the pose along; type 2 brings a sample that is solved first, with armInfoWord as the axis count
// and positionWord as the reading count.
ResultCode cKinetra::SolveV4(const sLatchPoseRequest& request, Frame& latch)
{
    Frame pose;
    if (request.moverInputType == 1) {
        if (!request.framePose) return Fail(kBadArgument, "SolveV4: a pose frame without its pose");
        pose = *request.framePose;
    } else if (request.moverInputType == 2) {
        if (!request.armSample) return Fail(kBadArgument, "SolveV4: an arm frame without its sample");
        SolvedPose solved;
        if (const ResultCode result = SolveWithModels(request.armInfoWord, request.positionWord,
                                                      *request.armSample, request.extraPose, solved);
            result != kOk)
            return result;
        // The arm's frame is taken, without the probe, because SolveProbeModel applies the probe
        // below; any other choice could count it twice.
        pose = solved.armFrame;
    } else {
        return Fail(kBadArgument, "SolveV4: unknown mover input type %ld", request.moverInputType);
    }
    return SolveProbeModel(pose, latch);
}

// Here the probe model is required, whereas SolveWithModels can do without it.
ResultCode cKinetra::SolveProbeModel(const Frame& pose, Frame& probeFrame)
{
    if (!m_probeModel)
        return Fail(kNotInitialized, "SolveProbeModel: the probe model is not built (InitProbeModel)");
    probeFrame = ProbeFrame(pose, &m_probeModel->Geometry());
    return kOk;
}

ResultCode cKinetra::SolveProbeModel(const Frame& pose, std::span<const Eigen::Vector3d> points,
                                     Frame& probeFrame, std::span<Eigen::Vector3d> measured)
{
    // Results are written by index into the caller's span, so both spans must have the same
    // length.
    if (measured.size() != points.size())
        return Fail(kBadArgument, "SolveProbeModel: %zu points in, room for %zu", points.size(),
                    measured.size());
    // A local frame keeps probeFrame and measured untouched if the probe model is missing.
    Frame frame;
    if (const ResultCode result = SolveProbeModel(pose, frame); result != kOk) return result;
    for (std::size_t index = 0; index < points.size(); ++index) measured[index] = frame * points[index];
    probeFrame = frame;
    return kOk;
}

// kOk only says that the check ran; whether the conditions hold is in met.
ResultCode cKinetra::CheckMeasurementConditions(const MeasurementConditions& conditions, bool& met,
                                                std::string& message)
{
    if (!m_conditionLimits)
        return Fail(kNotInitialized, "CheckMeasurementConditions: InitSubModels has not run");
    met = CheckConditions(*m_conditionLimits, conditions, message);
    return kOk;
}

}  // namespace kinematics
