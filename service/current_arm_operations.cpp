/*
 * Builds the current arm's mover together with the operations object that works on it, and sends
 * direct commands through that mover.
 */
#include "service/current_arm_operations.h"

#include <algorithm>
#include <memory>

namespace {
// The longest answer a module sends to a direct command.
constexpr std::size_t kDirectAnswerSize = 256;
}  // namespace

static_assert(kCameraSpecsSize == kOrxCameraSpecsRecordSize);

bool cCurrentArmOperations::DirectCommand(uint8_t address, std::span<const uint8_t> command,
                                          std::vector<uint8_t>& answer)
{
    answer.assign(kDirectAnswerSize, 0);
    uint32_t length = 0;
    const bool answered = m_mover.DirectCommand(address, command, answer, &length);
    // A reported length beyond the buffer is cut to it, so 300 gives 256 bytes; without an answer
    // the vector ends empty.
    answer.resize(answered ? std::min<std::size_t>(length, kDirectAnswerSize) : 0);
    return answered;
}

sMoverObjects cCurrentArmMoverFactory::Create(eMoverType type, const sMoverContext& context)
{
    if (type != MOVER_ORX_USB && type != MOVER_ORX_WIFI && type != MOVER_ORX_TCP) return {};
    auto mover = std::make_unique<COrx>(context);
    sMoverObjects objects;
    // Made before the move, which leaves `mover` null; the arm object itself keeps its address.
    objects.pOperations = std::make_unique<cCurrentArmOperations>(*mover);
    objects.pMover = std::move(mover);
    return objects;
}
