#pragma once
// How the main thread makes its mover: a factory per program. A mover kind that
// the program does not have yet gives no mover, and the main loop reports the
// configured type as unsupported.

#include <memory>
#include <vector>

#include "foundation/settings/sections/settings_arm.h"
#include "movers/mover_context.h"
#include "movers/mover_operations.h"
#include "movers/pcmm.h"

struct sMoverObjects {
    std::unique_ptr<CPCMM> pMover;
    // The mover's further operations; null when it has none.
    std::unique_ptr<IMoverOperations> pOperations;
};

class IMoverFactory {
public:
    virtual ~IMoverFactory() = default;
    // A new mover of `type`, or none when this program has no mover of that type.
    virtual sMoverObjects Create(eMoverType type, const sMoverContext& context) = 0;
};

// The factory of a program without movers.
class cNoMoverFactory : public IMoverFactory {
public:
    sMoverObjects Create(eMoverType, const sMoverContext&) override { return {}; }
};

// The program's factories asked in turn: the first that has a mover of the type
// makes it.
class cMoverFactories : public IMoverFactory {
public:
    void Add(std::unique_ptr<IMoverFactory> factory) { m_factories.push_back(std::move(factory)); }
    sMoverObjects Create(eMoverType type, const sMoverContext& context) override
    {
        for (const auto& factory : m_factories)
            if (sMoverObjects objects = factory->Create(type, context); objects.pMover) return objects;
        return {};
    }

private:
    std::vector<std::unique_ptr<IMoverFactory>> m_factories;
};
