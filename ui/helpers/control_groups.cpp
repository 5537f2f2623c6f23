/*
 * Lays groups of controls over each other and switches between them by control id. AddGroup
 * records and places a group once; Update later applies visibility from m_nCurrentGroup. An id
 * without a control raises an error in both.
 */
#include "ui/helpers/control_groups.h"

#include <QWidget>
#include <algorithm>

#include "foundation/error_raising.h"
#include "ui/helpers/control_id.h"

namespace ui {

namespace {

constexpr int kCornerLimit = 1000;

QWidget* Control(QWidget* window, int32_t id)
{
    QWidget* control = GetDlgItem(window, id);
    if (control == nullptr) RaiseError("No control %ld in the dialog", static_cast<long>(id));
    return control;
}

}  // namespace

void cControlGroups::AddGroup(const std::set<int32_t>& ids)
{
    KELT_RAISE_UNLESS(m_pWnd != NULL);
    m_Groups.push_back(ids);
    // The corner must be known before anything moves, hence two passes. With lefts 30 and 50 and
    // origin 10, the controls land at 10 and 30. Starting from 1000, a lone control at 1200 with
    // origin 0 lands at 200.
    int minLeft = kCornerLimit;
    int minTop = kCornerLimit;
    for (int32_t id : ids) {
        const QRect rect = Control(m_pWnd, id)->geometry();
        minLeft = std::min(minLeft, rect.left());
        minTop = std::min(minTop, rect.top());
    }
    for (int32_t id : ids) {
        QWidget* control = Control(m_pWnd, id);
        control->move(m_nOriginX + control->x() - minLeft, m_nOriginY + control->y() - minTop);
    }
}

void cControlGroups::Update(const std::map<int32_t, bool>& visibility)
{
    KELT_RAISE_UNLESS(m_pWnd != NULL);
    if (m_nCurrentGroup < 0 || static_cast<std::size_t>(m_nCurrentGroup) >= m_Groups.size())
        RaiseError("Current group %ld is not one of the %lu groups", static_cast<long>(m_nCurrentGroup),
                   static_cast<unsigned long>(m_Groups.size()));
    bool changed = false;
    for (int32_t id : m_Groups[static_cast<std::size_t>(m_nCurrentGroup)]) {
        const auto wanted = visibility.find(id);
        const bool visible = wanted == visibility.end() || wanted->second;
        QWidget* control = Control(m_pWnd, id);
        // isVisibleTo ignores whether the dialog itself is shown yet, so the comparison also holds
        // during set-up.
        if (control->isVisibleTo(m_pWnd) == visible) continue;
        control->setVisible(visible);
        changed = true;
    }
    for (std::size_t group = 0; group < m_Groups.size(); ++group)
        if (group != static_cast<std::size_t>(m_nCurrentGroup))
            for (int32_t id : m_Groups[group]) Control(m_pWnd, id)->hide();
    // Only changes within the current group request a repaint here.
    if (changed) m_pWnd->update();
}

}  // namespace ui
