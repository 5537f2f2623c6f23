#pragma once
// CSkinEdit: an edit field with two colour states, 0 editable and 1 read-only,
// each a background and a text colour; the field shows the state of its
// read-only flag. Setting a colour to its current value changes and repaints
// nothing. Entered with the Tab key, it does not select its whole text.
// KELT_SKIN_APPLY: editable entry-3 text, read-only entry-8 text, both on entry 0.

#include <QLineEdit>
#include <array>

#include "ui/controls/skin_palette.h"

namespace ui {

class CSkinEdit : public QLineEdit {
public:
    explicit CSkinEdit(QWidget* parent = nullptr);

    void SetBackColor(COLORREF colour, int state);
    void SetTextColor(COLORREF colour, int state);
    void SetTextIfChanged(const QString& text);

    COLORREF BackColor(int state) const { return m_States.at(static_cast<std::size_t>(state)).back; }
    COLORREF TextColor(int state) const { return m_States.at(static_cast<std::size_t>(state)).text; }

protected:
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    struct sState {
        COLORREF back;
        COLORREF text;
    };
    void ShowState();

    std::array<sState, 2> m_States;
};

}  // namespace ui
