#pragma once
// The QBK tracker widget's process-wide mover: the data source its bar works
// on, set when the bar starts and cleared when the widget closes. Every use runs
// under the mover lock, so a close waits for a command that is running and no
// command reaches a mover that is gone. There is one tracker widget at a time.

#include <mutex>

#include "trackers/qbk/qbk_widget_source.h"

class cQBKWidgetMover {
public:
    void Set(IQBKWidgetSource* source);
    // Clears the pointer when it is still `source`.
    void Clear(IQBKWidgetSource* source);

    // Runs `work` with the mover (null when none) under the mover lock.
    template <class Work>
    decltype(auto) Use(Work&& work)
    {
        std::lock_guard lock(m_csMover);
        return work(m_pMover);
    }

    std::mutex& Lock() { return m_csMover; }

private:
    std::mutex m_csMover;
    IQBKWidgetSource* m_pMover = nullptr;
};

// The process's one.
cQBKWidgetMover& QBKWidgetMover();
