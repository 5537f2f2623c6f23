#pragma once
// The main thread's factory of the Quolla arm's mover (types 2 and 3).

#include "legacyarms/quolla.h"
#include "movers/mover_factory.h"

class cQuollaMoverFactory : public IMoverFactory {
public:
    explicit cQuollaMoverFactory(sQuollaOptions options = {}) : m_Options(std::move(options)) {}
    sMoverObjects Create(eMoverType type, const sMoverContext& context) override;

private:
    sQuollaOptions m_Options;
};
