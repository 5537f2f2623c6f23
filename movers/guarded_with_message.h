#pragma once
// RunGuarded for the operations that also show a caught error to the operator:
// the raised text (translation 10003 for an unknown exception) goes to the
// service message box, titled "KeltService", with a warning icon, in front.

#include "foundation/error_raising.h"
#include "foundation/translation/trans_engine.h"
#include "ui/ui_services.h"

template <class Result, class Body>
Result RunGuardedShown(const char* method, int line, Result& result, IMessageBox* messageBox, Body&& body)
{
    auto show = [&](const std::string& text) {
        if (messageBox != nullptr) {
            messageBox->Show(text, "KeltService", kMessageBoxIconWarning | kMessageBoxSetForeground);
        }
    };
    try {
        return std::forward<Body>(body)();
    } catch (const cRaisedError& e) {
        LogCaughtError(method, line, e.what());
        show(e.what());
    } catch (...) {
        LogUnknownException(method, line);
        show(GlobalTransEngine().GetString(10003));
    }
    return result;
}
