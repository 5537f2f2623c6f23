#pragma once
// CSkinControl: the colour holder of the owner-painted skinned controls, three
// sets of a text and a background colour: 1 the control's own colours, 2 unused,
// 3 an edit field's reflected back to the control. Each starts as the system
// window-text colour on the button-face colour.

#include <QColor>
#include <array>

namespace ui {

class CSkinControl {
public:
    struct sColours {
        QColor text;
        QColor back;
    };
    CSkinControl();
    virtual ~CSkinControl() = default;

    // Set 1, 2 or 3.
    sColours& Colours(int set) { return m_Sets.at(static_cast<std::size_t>(set - 1)); }
    const sColours& Colours(int set) const { return m_Sets.at(static_cast<std::size_t>(set - 1)); }

private:
    std::array<sColours, 3> m_Sets;
};

}  // namespace ui
