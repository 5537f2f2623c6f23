#pragma once
// Collects what the global logger writes while the object lives, in the logger's
// memory buffer.

#include <string>

#include "foundation/log.h"
#include "foundation/zenlog.h"

class cLogCapture {
public:
    cLogCapture()
    {
        GlobalZenlog().SetMemoryLog(false, 0);
        GlobalZenlog().SetMemoryLog(true, 1000);
    }
    ~cLogCapture() { GlobalZenlog().SetMemoryLog(false, 0); }
    cLogCapture(const cLogCapture&) = delete;
    cLogCapture& operator=(const cLogCapture&) = delete;

    std::string Text() const
    {
        std::string text;
        GlobalZenlog().GetMemoryLog(text);
        return text;
    }
};
