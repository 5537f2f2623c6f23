#pragma once
// The main thread's factory of the older arm's mover (types 4 and 5).

#include "movers/mover_factory.h"

namespace ui {
class ITaveroDialogs;
}

class cTaveroMoverFactory : public IMoverFactory {
public:
    // `dialogs`: the reset and set-up windows; none without a desktop.
    explicit cTaveroMoverFactory(ui::ITaveroDialogs* dialogs = nullptr) : m_pDialogs(dialogs) {}
    sMoverObjects Create(eMoverType type, const sMoverContext& context) override;

private:
    ui::ITaveroDialogs* m_pDialogs;
};
