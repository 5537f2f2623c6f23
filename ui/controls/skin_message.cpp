#include "ui/controls/skin_message.h"

namespace ui {

namespace {

// Registered by a static initialiser, so the number is known before any window.
const QEvent::Type kSkinApply = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

QEvent::Type KeltSkinApplyEvent()
{
    return kSkinApply;
}

}  // namespace ui
