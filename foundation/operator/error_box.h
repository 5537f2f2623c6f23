#pragma once
// Shows an error a guarded method caught to the operator: the raised text, or
// translation 10003 for an unknown exception, in a message box titled
// "KeltService" with a warning icon, in front, without waiting for it to be
// closed (a guarded method may hold a lock). Without a message box nothing is
// shown.

#include "foundation/error_raising.h"
#include "foundation/operator/ui_services.h"

namespace ui {

class cErrorBox : public IGuardShow {
public:
    explicit cErrorBox(IMessageBox* messageBox) : m_pMessageBox(messageBox) {}

    void ShowRaised(const std::string& text) override;
    void ShowUnknown() override;

    // The guard policy that logs and shows here.
    sGuardPolicy Policy() { return sGuardPolicy{.show = this}; }

private:
    IMessageBox* m_pMessageBox;
};

}  // namespace ui
