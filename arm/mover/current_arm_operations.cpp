/*
 * Turns the untyped byte records of the mover interface into typed calls on the arm mover, and
 * creates that mover. Calibration requests are length-checked, copied into a record and passed on,
 * and the mover's result code comes back unchanged. The factory builds the mover first, because
 * the operations object keeps a reference to it.
 */
#include "arm/mover/current_arm_operations.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "arm/mover/probes/probe_calibration_records.h"

namespace {
// The longest answer a module sends to a direct command.
constexpr std::size_t kDirectAnswerSize = 256;
}  // namespace

// The interface states these sizes on its own, while whole records are copied by sizeof; a
// mismatch must stop the build.
static_assert(kCameraSpecsSize == kOrxCameraSpecsRecordSize);
static_assert(kProbeCalibrationRecordSize == sizeof(sProbeCalibrationRequest) &&
              kProbeCalibrationRecordSize == sizeof(sProbeCalibrationResult));
static_assert(kProbeCalibrationStepSize == sizeof(sProbeCalibrationValidation));

namespace {

// The record a request carries; false when the request is too short for it.
template <class Record>
bool ReadRecord(std::span<const std::byte> bytes, Record& record)
{
    // Extra bytes after the record are accepted and ignored. Copying avoids any alignment demand
    // on the caller's bytes.
    if (bytes.size() < sizeof record) return false;
    std::memcpy(&record, bytes.data(), sizeof record);
    return true;
}

}  // namespace

ResultCode cCurrentArmOperations::RunProbeCalibrationCalculation(
    std::span<const std::byte> request, std::array<std::byte, kProbeCalibrationRecordSize>& result)
{
    sProbeCalibrationRequest record;
    if (!ReadRecord(request, record)) return ORX_ERROR_BAD_ARGUMENT_SIZE;
    sProbeCalibrationResult answer;
    const ResultCode code = m_mover.RunProbeCalibrationCalculation(record, answer);
    std::memcpy(result.data(), &answer, sizeof answer);
    return code;
}

ResultCode cCurrentArmOperations::ValidateProbeCalibration(std::span<const std::byte> record)
{
    sProbeCalibrationValidation validation;
    if (!ReadRecord(record, validation)) return ORX_ERROR_BAD_ARGUMENT_SIZE;
    return m_mover.ValidateProbeCalibration(validation);
}

ResultCode cCurrentArmOperations::CancelProbeCalibration(std::span<const std::byte> record)
{
    sProbeCalibrationValidation validation;
    if (!ReadRecord(record, validation)) return ORX_ERROR_BAD_ARGUMENT_SIZE;
    return m_mover.CancelProbeCalibration(validation);
}

bool cCurrentArmOperations::DirectCommand(uint8_t address, std::span<const uint8_t> command,
                                          std::vector<uint8_t>& answer)
{
    answer.assign(kDirectAnswerSize, 0);
    uint32_t length = 0;
    const bool answered = m_mover.DirectCommand(address, command, answer, &length);
    // A length above 256 is cut to the buffer, and an unanswered command leaves the vector empty.
    answer.resize(answered ? std::min<std::size_t>(length, kDirectAnswerSize) : 0);
    return answered;
}

sMoverObjects cCurrentArmMoverFactory::Create(eMoverType type, const sMoverContext& context)
{
    // Other mover types get an empty pair of pointers.
    if (!IsCurrentArmType(type)) return {};
    auto mover = std::make_unique<COrx>(context);
    sMoverObjects objects;
    objects.pOperations = std::make_unique<cCurrentArmOperations>(*mover);
    // Moving the pointer leaves the mover at its address, so the reference taken just before stays
    // valid.
    objects.pMover = std::move(mover);
    return objects;
}
