#pragma once
// How the tracker mover's connection and data cycle file a caught error: the
// raised text becomes the mover's last error text and is logged only when it
// differs from it, so a failure repeated every cycle or every attempt is logged
// once; any other exception is logged as unknown.

#include <functional>
#include <string>

#include "foundation/error_raising.h"

class cLastErrorSink : public IGuardShow {
public:
    using Store = std::function<void(const std::string&)>;
    cLastErrorSink(const cGuardSite& site, Store store) : m_site(site), m_store(std::move(store)) {}
    void ShowRaised(const std::string& text) override { m_store(text); }
    void ShowUnknown() override { LogUnknownException(m_site); }

private:
    const cGuardSite& m_site;
    Store m_store;
};

// Runs `body` (returning the method's result) inside a member of the mover.
#define KELT_STORING_ERROR(method, result, body)                                                \
    [&] {                                                                                       \
        const cGuardSite site_(method, __LINE__);                                               \
        cLastErrorSink sink_(site_, [&](const std::string& text) { StoreError(site_, text); }); \
        return RunGuarded(site_, result, sGuardPolicy{.show = &sink_, .bLog = false}, body);    \
    }()
