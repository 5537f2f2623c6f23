#pragma once
// cControlGroups: stacks groups of a dialog's controls on one spot and shows one
// group at a time. AddGroup moves a new group's controls so that its top-left
// corner sits at the origin (a group's corner is counted from at most 1000);
// Update shows the current group's controls as a visibility map says (visible
// when not named) and hides every other group's. Both raise "m_pWnd != NULL"
// without a dialog; Update raises when the current group is not one of the groups.
// User-interface thread only.

#include <cstdint>
#include <map>
#include <set>
#include <vector>

class QWidget;

namespace ui {

class cControlGroups {
public:
    void AddGroup(const std::set<int32_t>& ids);
    void Update(const std::map<int32_t, bool>& visibility);

    std::vector<std::set<int32_t>> m_Groups;
    int32_t m_nCurrentGroup = 0;
    QWidget* m_pWnd = nullptr;
    int32_t m_nOriginX = 0;
    int32_t m_nOriginY = 0;
};

}  // namespace ui
