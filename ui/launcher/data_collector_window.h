#pragma once
// The running data collector's main window, reached through the window messages
// of companion programs: the windows of the data collector's own process whose
// title begins with "Kelt Data Collector". A window of any other process with
// such a title is never addressed.

#include <cstdint>

namespace ui {

// The running data collector's window, reached through its process.
class IDataCollectorWindow {
public:
    virtual ~IDataCollectorWindow() = default;
    // Restores the process's main window and brings it to the front.
    virtual void BringToFront(uint32_t processId) = 0;
    // Asks the process's main window to close, as its close box would.
    virtual void AskToClose(uint32_t processId) = 0;
};

// Posts the registered messages "KELT_COMPANION_RESTORE" and
// "KELT_COMPANION_CLOSE" (wParam and lParam 0) to the process's windows.
class cDataCollectorWindow : public IDataCollectorWindow {
public:
    void BringToFront(uint32_t processId) override;
    void AskToClose(uint32_t processId) override;

private:
    static void PostToMainWindows(uint32_t processId, const char* message);
};

}  // namespace ui
