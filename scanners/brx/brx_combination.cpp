/*
 * Turns a stripe of sensor points into mover coordinates and keeps the one kit object that does
 * the arithmetic. ComputeStripe takes a pose for each latch, solved from the arm blocks or already
 * stored, converts it to a probe frame in the kit's layout, then hands points and frames to the
 * kit and spreads the packed results over the valid lines. Kit() has to run first, because
 * ComputeStripe raises when there is no kit instead of creating one. The static functions guard
 * the process object with one mutex.
 */
#include "scanners/brx/brx_combination.h"

#include <cstring>
#include <vector>

#include "foundation/error_raising.h"

namespace {

constexpr double kIdentityPose[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
constexpr int32_t kMaxArmPositions = 11;

std::mutex g_csProcessObject;
std::unique_ptr<COrxScannerCombinaison_BRX> g_pProcessObject;

// A matrix of the kinematic model as the kit takes it: the rotation transposed.
void ToKitMatrix(const double* matrix, double* kit)
{
    // The element at row 0, column 1 moves from index 1 to index 3, while the translation at 9 to
    // 11 keeps its place.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) kit[column * 3 + row] = matrix[row * 3 + column];
    std::memcpy(kit + 9, matrix + 9, 3 * sizeof(double));
}

}  // namespace

COrxScannerCombinaison_BRX::~COrxScannerCombinaison_BRX() = default;

// The sensor counts only in the call that creates the object; later calls return the existing one
// whatever they pass. The reference is valid until ReleaseProcessObject.
COrxScannerCombinaison_BRX& COrxScannerCombinaison_BRX::Instance(brxkit::IBrXSensor* sensor)
{
    std::lock_guard lock(g_csProcessObject);
    if (!g_pProcessObject) g_pProcessObject = std::make_unique<COrxScannerCombinaison_BRX>(sensor);
    return *g_pProcessObject;
}

COrxScannerCombinaison_BRX* COrxScannerCombinaison_BRX::Existing()
{
    std::lock_guard lock(g_csProcessObject);
    return g_pProcessObject.get();
}

void COrxScannerCombinaison_BRX::ReleaseProcessObject()
{
    std::lock_guard lock(g_csProcessObject);
    if (!g_pProcessObject) return;
    // The defaulted destructor makes no ReleaseSensor call of its own, so the kit is freed here
    // before the object goes.
    g_pProcessObject->FreeBRXToolKitPointer();
    g_pProcessObject.reset();
}

std::shared_ptr<CbrXKit> COrxScannerCombinaison_BRX::Kit()
{
    if (!m_pBRXKit) m_pBRXKit = std::make_shared<CbrXKit>(m_pSensor);
    return m_pBRXKit;
}

ResultCode COrxScannerCombinaison_BRX::FreeBRXToolKitPointer()
{
    constexpr const char* kMethod = "COrxScannerCombinaison_BRX::FreeBRXToolKitPointer";
    if (!m_pBRXKit) return 0;
    LogTrace("%s - Releasing sensor...", kMethod);
    // A failed release is only logged: the version is still cleared and the kit dropped, so the
    // next Kit() call builds a new one.
    if (const int32_t code = m_pBRXKit->ReleaseSensor(); code != 0)
        LogError("%s - m_pBRXKit->ReleaseSensor -> %lu (%s)", kMethod, static_cast<uint32_t>(code),
                 "Unknown error");
    m_sSysVersion.clear();
    LogTrace("%s - Deleting m_pBRXKit...", kMethod);
    m_pBRXKit.reset();
    LogTrace("%s - m_pBRXKit deleted", kMethod);
    return 0;
}

ResultCode COrxScannerCombinaison_BRX::ComputeStripe(sStripeComputation& c)
{
    if (c.pLines == nullptr || c.pSData == nullptr) return ORX_ERROR_BAD_ARGUMENT;
    sBRXStripeData data;
    std::memcpy(&data, c.pSData, sizeof(data));
    int32_t positions = data.iCalculatedParameters.values[8];
    // A count of 0 or 1 becomes 2, so a stripe of one latch still needs two arm blocks or two
    // stored poses; 12 or more is refused.
    if (positions < 2) positions = 2;
    if (positions > kMaxArmPositions) return ORX_ERROR_UNSUPPORTED_VALUE;
    if (c.dwMode < COMPUTE_SOLVE_POSE || c.dwMode > COMPUTE_GIVEN_POSE)
        RaiseError("Invalid mode %lu", c.dwMode);

    if (c.dwMode == COMPUTE_SOLVE_POSE) {
        if (!HasSolvingInputs(c)) return ORX_ERROR_BAD_ARGUMENT;
        for (int32_t k = 0; k < positions; ++k) {
            sScannerPose& pose = c.pPoses[k];
            // Cleared first and marked valid last: if solving latch k raises, its pose keeps Valid
            // 0 and the check before SolveProbeModel rejects it when poses are reused.
            std::memset(&pose, 0, sizeof(pose));
            const uint8_t* block = c.pArmBlocks[k];
            std::memcpy(&pose.TimeStamp, block + kArmBlockTimeStampOffset, sizeof(pose.TimeStamp));
            double matrix[12];
            // Starts as the extra pose or the identity, goes through SolveV3 and is then read back
            // as the pose: rotation in 0 to 8, translation in 9 to 11.
            std::memcpy(matrix, c.pExtraPose != nullptr ? c.pExtraPose : kIdentityPose, sizeof(matrix));
            const ResultCode code =
                c.pKinematics->SolveV3(*c.pArmInfoWord, *c.pPositionWord, block + 4, pose.KinematicState1,
                                       pose.KinematicState2, matrix, c.pExtraPose);
            if (code != 0) RaiseError("pKinetra->SolveV3 -> 0x%lx (%s)", code, GetErrorText(code));
            c.pKinematics->PoseSolved(matrix);
            std::memcpy(pose.Rotation, matrix, sizeof(pose.Rotation));
            std::memcpy(pose.Translation, matrix + 9, sizeof(pose.Translation));
            pose.Valid = 1;
        }
        *c.pCurrentPose = c.pPoses[0];
    } else if (c.dwMode == COMPUTE_GIVEN_POSE && (c.pProbeFrame == nullptr || c.pCurrentPose == nullptr)) {
        return ORX_ERROR_BAD_ARGUMENT;
    }
    if (c.dwMode != COMPUTE_REUSE_POSE) SolveCurrentScannerFrame(c);

    std::vector<BRXSCANPT> points(c.dwCount);
    for (uint32_t i = 0; i < c.dwCount; ++i) {
        points[i].valid = c.pLines[i].nValid;
        points[i].x = c.pLines[i].dXYZ[0];
        points[i].y = c.pLines[i].dXYZ[1];
        points[i].z = c.pLines[i].dXYZ[2];
    }
    std::vector<double> matrices(static_cast<std::size_t>(positions) * brxkit::kLatchMatrixSize);
    for (int32_t k = 0; k < positions; ++k) {
        if (c.pPoses[k].Valid == 0) RaiseError("Intermediate arm position is not valid");
        double pose[12], frame[12];
        PoseMatrix(c.pPoses[k], pose);
        const ResultCode code = c.pKinematics->SolveProbeModel(pose, frame);
        if (code != 0) RaiseError("pKinetra->SolveProbeModel -> 0x%lx (%s)", code, GetErrorText(code));
        ToKitMatrix(frame, &matrices[static_cast<std::size_t>(k) * brxkit::kLatchMatrixSize]);
    }

    KELT_RAISE_UNLESS(m_pBRXKit != nullptr);
    if (const int32_t code = m_pBRXKit->SetCalculatedPara(data.iCalculatedParameters); code != 0)
        RaiseError("((CbrXKit*)m_pBRXKit)->SetCalculatedPara -> %lu (%s)", static_cast<uint32_t>(code),
                   "Unknown error");
    // Sized for all lines, since the number of results is known only after the call.
    std::vector<double> computed(static_cast<std::size_t>(c.dwCount) * 3);
    int32_t count = 0;
    if (const int32_t code = m_pBRXKit->CalculatedStripeData(0, points.data(), c.dwCount, positions,
                                                             matrices.data(), &count, computed.data());
        code != 0)
        RaiseError("((CbrXKit*)m_pBRXKit)->CalculatedStripeData -> %lu (%s)", static_cast<uint32_t>(code),
                   "Unknown error");
    // Checked before any line is written, so a mismatch leaves i, j, k as they were.
    if (count < 0 || static_cast<uint32_t>(count) != c.dwValidCount)
        RaiseError("CalculatedStripeData returned %ld points instead %lu", count, c.dwValidCount);
    uint32_t m = 0;
    for (uint32_t i = 0; i < c.dwCount && m < static_cast<uint32_t>(count); ++i) {
        if (c.pLines[i].nValid == 0) continue;
        for (int axis = 0; axis < 3; ++axis)
            c.pLines[i].dIJK[axis] = static_cast<double>(static_cast<float>(computed[m * 3 + axis]));
        ++m;
    }
    return 0;
}
