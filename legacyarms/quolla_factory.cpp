/*
 * Builds a CQuolla with the stored options, or returns empty objects for other types.
 */
#include "legacyarms/quolla_factory.h"

sMoverObjects cQuollaMoverFactory::Create(eMoverType type, const sMoverContext& context)
{
    if (!IsQuollaType(type)) return {};
    sMoverObjects objects;
    objects.pMover = std::make_unique<CQuolla>(context, type, m_Options);
    return objects;
}
