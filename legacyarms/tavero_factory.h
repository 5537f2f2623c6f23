#pragma once
// The main thread's factory of the older arm's mover (types 4 and 5).

#include <functional>
#include <memory>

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

// Makes the reset and set-up windows on the context's desktop; none without one.
using TaveroDialogsMaker = std::function<std::unique_ptr<ui::ITaveroDialogs>(const sMoverContext&)>;

class cTaveroMoverFactory : public IMoverFactory {
public:
    // `dialogs`: the reset and set-up windows; none without a desktop.
    explicit cTaveroMoverFactory(ui::ITaveroDialogs* dialogs = nullptr) : m_pDialogs(dialogs) {}
    // The windows are made with the first mover and kept for the factory's
    // movers, which it outlives.
    explicit cTaveroMoverFactory(TaveroDialogsMaker makeDialogs) : m_makeDialogs(std::move(makeDialogs)) {}
    sMoverObjects Create(eMoverType type, const sMoverContext& context) override;

private:
    ui::ITaveroDialogs* m_pDialogs = nullptr;
    TaveroDialogsMaker m_makeDialogs;
    std::unique_ptr<ui::ITaveroDialogs> m_pMadeDialogs;
};
