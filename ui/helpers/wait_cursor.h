#pragma once
// cWaitCursor: for its lifetime the desktop shows the busy cursor; at its end the
// cursor it replaced comes back (the arrow when there was none). Usable on any
// thread: the cursor changes are posted to the user-interface thread, so the
// holder never waits for it. Without a desktop it does nothing.

namespace platform {
class IDesktop;
}

namespace ui {

class cWaitCursor {
public:
    explicit cWaitCursor(platform::IDesktop* desktop);
    ~cWaitCursor();
    cWaitCursor(const cWaitCursor&) = delete;
    cWaitCursor& operator=(const cWaitCursor&) = delete;

private:
    platform::IDesktop* m_pDesktop;
    bool m_bShown = false;
};

}  // namespace ui
