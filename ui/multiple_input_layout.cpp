/*
 * Stacks the rows with a running y, then hangs the buttons and the client height on where it ends.
 * The box's height thus follows from the rows.
 */
#include "ui/multiple_input_layout.h"

#include "ui/input_choices.h"

namespace ui {

namespace {

constexpr int kMargin = 20;
constexpr int kRowGap = 10;
constexpr int kComboHeight = 30;
constexpr int kListHeight = 150;
constexpr int kBelowButtons = 70;

}  // namespace

sMultipleInputLayout LayOutMultipleInput(int clientWidth, const std::vector<int>& kinds)
{
    sMultipleInputLayout layout;
    const int half = clientWidth / 2;
    int y = kMargin;
    for (const int kind : kinds) {
        const bool list = kind == CHOICE_LIST || kind == CHOICE_LIST_WITH_VALUE;
        const int height = list ? kListHeight : kComboHeight;
        layout.rows.push_back({.label = {kMargin, y, half - 10 - kMargin, height},
                               .control = {half, y, clientWidth - kMargin - half, height}});
        y += height + kRowGap;
    }
    // The last row's gap gives way to the 20 pixels above the buttons.
    if (!kinds.empty()) y -= kRowGap;
    // A combo box and a list start at 20 and 60, which puts the buttons at 230 and the client
    // height at 300. Without rows the buttons sit at 40.
    y += kMargin;
    // For width 500, half is 250 and the inset 45, so Cancel starts at 295.
    const int inset = (half - kDialogButtonWidth) / 2;
    layout.ok = {inset, y, kDialogButtonWidth, kDialogButtonHeight};
    layout.cancel = {half + inset, y, kDialogButtonWidth, kDialogButtonHeight};
    layout.clientHeight = y + kBelowButtons;
    return layout;
}

}  // namespace ui
