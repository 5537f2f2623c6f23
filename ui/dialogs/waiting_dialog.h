#pragma once
// cWaitingDlg: the "Please wait..." box that stays modal while another thread or
// the device finishes something. Every 100 ms (on the user-interface clock) it
// checks, in this order: the done flag (IDOK once non-zero), the status (IDOK
// once 0 or more), the message (1 IDOK, 0 go on, anything else IDCANCEL, logged),
// the event (IDOK once signalled), then the time-out (IDCANCEL at the 50th tick,
// logged). Until a tick still has to wait it stays hidden, so a wait that ends at
// once never shows. Cancel ends it with IDCANCEL only when cancelling is allowed.
// The caller sets the fields between construction and the start; the worker
// writes the done flag and the status, which are atomics.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "ui/dialogs/kelt_dialog.h"

class QProgressBar;

namespace platform {
class Event;
class cUiThread;
}  // namespace platform

namespace ui {

class CSkinButton;
class CSkinStatic;

class cWaitingDlg : public CKeltDialog {
public:
    static constexpr uint64_t kTimer = 1;
    static constexpr uint32_t kTickMs = 100;
    static constexpr int kTimeOutTicks = 50;

    cWaitingDlg(platform::cUiThread& ui, QWidget* parent, uint32_t flags);
    ~cWaitingDlg() override;

    bool OnInitDialog() override;
    void reject() override;
    void setVisible(bool visible) override;

    std::atomic<uint8_t>* m_pbDone = nullptr;
    std::atomic<int32_t>* m_pnStatus = nullptr;
    std::string m_strCaption;
    std::string m_strText1;
    std::string m_strText2;
    int m_nTicks = 0;
    bool m_bCancelAllowed = true;
    bool m_bTimeOutEnabled = true;
    platform::Event* m_pEvent = nullptr;
    // Asked every tick, as the message sent to a window: 1 done, 0 go on.
    std::function<int64_t()> m_Message;
    bool m_bMayShow = false;
    bool m_bShowProgress = false;

    QProgressBar* ProgressBar() const { return m_pProgress; }
    CSkinButton* CancelButton() const { return m_pCancel; }

private:
    void OnTimer();

    platform::cUiThread& m_ui;
    uint32_t m_nFlags;
    CSkinStatic* m_pText1;
    CSkinStatic* m_pText2;
    CSkinButton* m_pCancel;
    QProgressBar* m_pProgress;
};

}  // namespace ui
