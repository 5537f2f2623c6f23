#pragma once
// TranslateWindow: replaces a window's caption and the texts of its direct child
// controls (buttons, labels, group boxes) that are reference texts by their
// translations in the current language (cTransEngine::TranslateWindow).

#include <cstdint>

class QWidget;

namespace ui {

uint32_t TranslateWindow(QWidget* window);

}  // namespace ui
