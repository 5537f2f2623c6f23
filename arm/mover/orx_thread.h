#pragma once
// cOrxThread: reads the arm's events continuously while a scanner probe is
// mounted, so that the arm's event buffer never overflows at the scanner's
// trigger rate. Each poll holds the motherboard's command lock; the mover's data
// read only dequeues what the thread queued. The poll period is 1 ms, 3 ms right
// after new events and 10 ms after a failure or a full event buffer; the sixth
// failure in a row (a full buffer aside) ends the thread with exit code 1, the stop
// event with exit code 0.

#include <cstdint>

#include "foundation/thread.h"
#include "platform/event.h"

class COrxMotherboard;

class cOrxThread : public cThread {
public:
    cOrxThread(COrxMotherboard& motherboard, platform::Clock& clock);
    ~cOrxThread() override;

    bool OnInitialize() override;
    uint32_t Run() override;
    bool OnUninitialize() override;

    // Ends the current wait at once (the next poll starts without delay).
    void WakeUp() { m_wakeUp.Set(); }

private:
    COrxMotherboard& m_motherboard;
    platform::Event m_wakeUp{platform::ResetMode::Manual};
};
