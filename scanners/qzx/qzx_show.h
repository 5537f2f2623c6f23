#pragma once
// How the QZx driver's public methods show a caught failure to the operator.

#include <string>

#include "foundation/error_raising.h"
#include "foundation/translation/trans_engine.h"
#include "scanners/qzx/qzx.h"

namespace qzx {

inline constexpr uint32_t kUnknownExceptionText = 10003;

// Shows a caught failure to the operator; with `warning` it becomes the warning
// text too.
class cShowFailure : public IGuardShow {
public:
    cShowFailure(CQZx& driver, bool warning, void (CQZx::*show)(const std::string&))
        : m_driver(driver), m_bWarning(warning), m_show(show)
    {
    }
    void ShowRaised(const std::string& text) override
    {
        if (m_bWarning) m_driver.SetWarningText(text);
        (m_driver.*m_show)(text);
    }
    void ShowUnknown() override { ShowRaised(GlobalTransEngine().GetString(kUnknownExceptionText)); }

private:
    CQZx& m_driver;
    bool m_bWarning;
    void (CQZx::*m_show)(const std::string&);
};

}  // namespace qzx
