#include "legacyarms/tavero_factory.h"

#include "legacyarms/tavero.h"

sMoverObjects cTaveroMoverFactory::Create(eMoverType type, const sMoverContext& context)
{
    if (!IsTaveroType(type)) return {};
    sMoverObjects objects;
    auto mover = std::make_unique<CTavero>(
        context,
        sTaveroOptions{.makeArm = {}, .pDialogs = m_pDialogs, .pArmspecsDialogs = context.pArmspecsDialogs});
    objects.pOperations = std::make_unique<cTaveroOperations>(*mover);
    objects.pMover = std::move(mover);
    return objects;
}

ResultCode cTaveroOperations::UpdateProbeSpecs(std::span<const std::byte> record)
{
    return m_mover.UpdateProbeSpecs(record);
}
