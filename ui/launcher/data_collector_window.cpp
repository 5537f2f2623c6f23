/*
 * Finds the collector's windows by process id and title, and posts them a message registered by
 * name. Posting does not wait for the receiver, so callers learn nothing of the outcome and must
 * check for themselves whether the collector has closed.
 */
#include "ui/launcher/data_collector_window.h"

#include <string>

#include "foundation/log/log.h"
#include "platform/win32_error.h"
#include "platform/windows/registered_messages.h"
#include "platform/windows/windows.h"

namespace ui {
namespace {

constexpr std::string_view kDataCollectorTitle = "Kelt Data Collector";

}  // namespace

void cDataCollectorWindow::PostToMainWindows(uint32_t processId, const char* message)
{
    const platform::UINT id = platform::RegisterWindowMessage(message);
    for (const platform::HWND hwnd : platform::GetProcessWindows(processId)) {
        const auto title = platform::GetWindowText(hwnd);
        // A prefix is enough, so text after the program's name does no harm; a window whose title
        // cannot be read is passed over.
        if (!title || !title->starts_with(kDataCollectorTitle)) continue;
        LogTrace("Data Collector window found");
        // The loop goes on after a hit or a failure, so every matching window is tried.
        if (!platform::PostMessage(hwnd, id, 0, 0))
            LogError("PostMessage(%s) -> %lu", message, static_cast<unsigned long>(platform::GetLastError()));
    }
}

void cDataCollectorWindow::BringToFront(uint32_t processId)
{
    PostToMainWindows(processId, "KELT_COMPANION_RESTORE");
}

void cDataCollectorWindow::AskToClose(uint32_t processId)
{
    PostToMainWindows(processId, "KELT_COMPANION_CLOSE");
}

}  // namespace ui
