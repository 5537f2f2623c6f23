#pragma once
// The process-wide pointer through which the camera library's callbacks reach the
// one QZx driver. A callback holds the gate while it uses the driver; the driver's
// destructor closes the gate first and so waits for a callback that runs.

#include <shared_mutex>

class CQZx;

namespace qzx {

class cCallbackGate {
public:
    void Open(CQZx* driver);
    // Clears the pointer when it names `driver`, once no callback holds it.
    void Close(CQZx* driver);
    // Runs `use` with the driver held; `none` without a driver.
    template <class Result, class Use>
    Result With(Result none, Use&& use)
    {
        std::shared_lock lock(m_mutex);
        return pOrxQzCam != nullptr ? use(*pOrxQzCam) : none;
    }

private:
    std::shared_mutex m_mutex;
    CQZx* pOrxQzCam = nullptr;
};

cCallbackGate& Gate();

}  // namespace qzx
