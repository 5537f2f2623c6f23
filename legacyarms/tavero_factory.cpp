#include "legacyarms/tavero_factory.h"

#include "legacyarms/tavero.h"

sMoverObjects cTaveroMoverFactory::Create(eMoverType type, const sMoverContext& context)
{
    if (!IsTaveroType(type)) return {};
    sMoverObjects objects;
    objects.pMover = std::make_unique<CTavero>(
        context,
        sTaveroOptions{.makeArm = {}, .pDialogs = m_pDialogs, .pArmspecsDialogs = context.pArmspecsDialogs});
    return objects;
}
