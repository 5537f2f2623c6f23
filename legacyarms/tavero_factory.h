#pragma once
// The main thread's factory of the older arm's mover (types 4 and 5).

#include "movers/mover_factory.h"
#include "movers/mover_operations.h"

namespace ui {
class ITaveroDialogs;
}

class CTavero;

// The main thread's further operations on the older arm's mover, forwarded to it.
// The mover outlives this object (both are made and deleted together).
class cTaveroOperations : public IMoverOperations {
public:
    explicit cTaveroOperations(CTavero& mover) : m_mover(mover) {}
    ResultCode UpdateProbeSpecs(std::span<const std::byte> record) override;

private:
    CTavero& m_mover;
};

class cTaveroMoverFactory : public IMoverFactory {
public:
    // `dialogs`: the reset and set-up windows; none without a desktop.
    explicit cTaveroMoverFactory(ui::ITaveroDialogs* dialogs = nullptr) : m_pDialogs(dialogs) {}
    sMoverObjects Create(eMoverType type, const sMoverContext& context) override;

private:
    ui::ITaveroDialogs* m_pDialogs;
};
