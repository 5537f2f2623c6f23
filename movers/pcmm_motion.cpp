// The motion services of CPCMM: laser-tracking transform, toggle gesture, idle
// tracking and movement speed.
#include <array>

#include "foundation/error_raising.h"
#include "foundation/vector_math.h"
#include "movers/laser_tracker_client.h"
#include "movers/mover_kinematics.h"
#include "movers/pcmm.h"
#include "platform/packed_field.h"
#include "scanners/scanner_services.h"

namespace {

// The toggle gesture follows the joint angle of the fifth axis (radians).
constexpr std::size_t kToggleAxis = 4;

}  // namespace

ResultCode CPCMM::GetLaserTrackingTransform(std::array<double, 12>& transform)
{
    // With tracking off the call succeeds without writing `transform`, which keeps whatever the
    // caller put there.
    if (!m_bLaserTracking) return 0;
    if (m_pLaserTracker == nullptr || !m_pLaserTracker->IsRunning()) return ORX_ERROR_NOT_INITIALIZED;
    const MXMeasurementRecordBytes record = m_pLaserTracker->LatestMeasurement();
    std::size_t positionAt = 0;
    std::size_t quaternionAt = 0;
    // The leading int32 picks the layout. Offsets are in bytes, and position and quaternion are
    // runs of consecutive 8-byte doubles: for kind 4 the position fills bytes 52 to 75 and the
    // quaternion 188 to 219.
    switch (probe_bytes::Read<int32_t>(record, 0)) {
        case 4:  // stationary probe
            positionAt = 52;
            quaternionAt = 188;
            break;
        case 5:  // continuous probe
            positionAt = 24;
            quaternionAt = 104;
            break;
        default:
            return ORX_ERROR_BAD_INPUT_DATA;
    }
    auto at = [&](std::size_t offset) { return probe_bytes::Read<double>(record, offset); };
    std::array<double, 9> r{};
    // The transpose of the usual rotation matrix, as the tracker poses are defined with it.
    cMath::QuaternionToMatrix(at(quaternionAt), at(quaternionAt + 8), at(quaternionAt + 16),
                              at(quaternionAt + 24), r);
    // The rows of `r` go in negated and in reverse order, then the position. One row swap and
    // three negations cancel out in the determinant, so the result is still a rotation: the
    // identity quaternion gives (0, 0, -1), (0, -1, 0), (-1, 0, 0).
    transform = {-r[6],
                 -r[7],
                 -r[8],
                 -r[3],
                 -r[4],
                 -r[5],
                 -r[0],
                 -r[1],
                 -r[2],
                 at(positionAt),
                 at(positionAt + 8),
                 at(positionAt + 16)};
    return 0;
}

void CPCMM::ManageRemoteMouse()
{
    // The angle is copied out so that this function's own hold on the record lock ends before the
    // remote mouse works with it.
    double angle = 0;
    {
        std::lock_guard lock(m_csRecord);
        angle = JointAngle(m_pLive->Position.stCurrentPose, kToggleAxis);
    }
    m_RemoteMouse.ManageRemoteMouse(angle);
}

bool CPCMM::UpdateIdleTime()
{
    std::lock_guard lock(m_csRecord);
    const sSolvedPose& pose = m_pLive->Position.stCurrentPose;
    const auto position = KELT_FIELD_COPY(pose, dPosition);
    m_Idle.Update(m_context.clock, position.data(), pose.dwSolved != 0);
    return true;
}

ResultCode CPCMM::GetIdleTrackingText(std::string& text)
{
    text = m_Idle.Text();
    return 0;
}

ResultCode CPCMM::UpdateMovementSpeed(const sSolvedPose* pose)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("CPCMM::UpdateMovementSpeed", result, [&]() -> ResultCode {
        std::lock_guard recordLock(m_csRecord);
        // A null or unsolved pose adds no sample; the speed then comes from the samples already
        // held.
        if (pose != nullptr && pose->dwSolved != 0) {
            double point[3] = {0, 0, 0};
            {
                std::lock_guard modelLock(m_csKinetra);
                KELT_RAISE_UNLESS(m_pKinetra != nullptr);
                // Speed is taken at the scanner's full depth on the probe's z axis, or at the
                // probe origin without a scanner. Turning therefore counts too: 0.01 rad moves a
                // point 100 deep by about 1.
                const double probePoint[3] = {0, 0, m_pScanner != nullptr ? m_pScanner->ZDepthMax() : 0.0};
                const auto position = KELT_FIELD_COPY(*pose, dPosition);
                const auto matrix = KELT_FIELD_COPY(*pose, dMatrix);
                if (const ResultCode code =
                        m_pKinetra->SolveProbePoint(position.data(), matrix.data(), probePoint, point);
                    code != 0) {
                    RaiseError("m_pKinetra->SolveProbeModel -> 0x%lx (%s)", code, ::GetErrorText(code));
                }
            }
            m_MovementSpeed.Add(point, pose->dwTimeStamp);
            // A speed needs two samples, so the first one yields 0 and a nonzero code that means
            // "not yet" rather than a device failure.
            if (m_MovementSpeed.Count() < 2) {
                m_pLive->Position.dMovementSpeed = 0;
                return ORX_ERROR_NO_MORE_ELEMENT;
            }
        }
        m_pLive->Position.dMovementSpeed = m_MovementSpeed.Speed();
        return 0;
    });
}
