/*
 * Builds the older arm's mover together with its operations object for the types IsTaveroType
 * accepts; other types get an empty sMoverObjects.
 */
#include "legacyarms/tavero_factory.h"

#include "legacyarms/tavero.h"

sMoverObjects cTaveroMoverFactory::Create(eMoverType type, const sMoverContext& context)
{
    if (!IsTaveroType(type)) return {};
    if (m_pDialogs == nullptr && m_makeDialogs) {
        m_pMadeDialogs = m_makeDialogs(context);
        m_pDialogs = m_pMadeDialogs.get();
    }
    sMoverObjects objects;
    auto mover = std::make_unique<CTavero>(
        context,
        sTaveroOptions{.makeArm = {}, .pDialogs = m_pDialogs, .pArmspecsDialogs = context.pArmspecsDialogs});
    // The operations keep a reference to the mover, which stays valid because the move below hands
    // over ownership without relocating the object.
    objects.pOperations = std::make_unique<cTaveroOperations>(*mover);
    objects.pMover = std::move(mover);
    return objects;
}

ResultCode cTaveroOperations::UpdateProbeSpecs(std::span<const std::byte> record)
{
    return m_mover.UpdateProbeSpecs(record);
}
