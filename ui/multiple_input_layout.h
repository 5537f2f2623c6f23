#pragma once
// Where the multiple input box puts its rows and buttons, for a client width W.
// Rows run from y = 20 down, 10 pixels apart; each row's control spans x = W/2 to
// W - 20 (a combo box 30 high, a list 150 high) and its label x = 20 to W/2 - 10
// at the same height. OK and Cancel (160 x 50) sit 20 below the last row, centred
// in the left and right halves; the client height ends 70 below their top.

#include <vector>

#include "ui/message_box_layout.h"

namespace ui {

struct sMultipleInputRowLayout {
    sRect label;
    sRect control;
};

struct sMultipleInputLayout {
    std::vector<sMultipleInputRowLayout> rows;
    sRect ok;
    sRect cancel;
    int clientHeight = 0;
};

// `kinds` holds each row's choice kind (eChoiceKind).
sMultipleInputLayout LayOutMultipleInput(int clientWidth, const std::vector<int>& kinds);

}  // namespace ui
