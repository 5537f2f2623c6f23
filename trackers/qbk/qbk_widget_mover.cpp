#include "trackers/qbk/qbk_widget_mover.h"

void cQBKWidgetMover::Set(IQBKWidgetSource* source)
{
    std::lock_guard lock(m_csMover);
    m_pMover = source;
}

void cQBKWidgetMover::Clear(IQBKWidgetSource* source)
{
    std::lock_guard lock(m_csMover);
    if (m_pMover == source) m_pMover = nullptr;
}

cQBKWidgetMover& QBKWidgetMover()
{
    static cQBKWidgetMover mover;
    return mover;
}
