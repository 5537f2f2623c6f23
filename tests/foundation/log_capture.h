#pragma once
// Collects what the global logger writes while the object lives, in the logger's
// memory buffer. Text() gives one "Type|message" line per logged line.

#include <string>
#include <string_view>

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
        std::string raw;
        GlobalZenlog().GetMemoryLog(raw);
        // Each line: date time|thread|type|source|message CR LF.
        std::string text;
        std::string_view rest = raw;
        while (!rest.empty()) {
            std::size_t end = rest.find("\r\n");
            std::string_view line = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
            std::size_t bar1 = line.find('|');
            std::size_t bar2 = line.find('|', bar1 + 1);
            std::size_t bar3 = line.find('|', bar2 + 1);
            std::size_t bar4 = line.find('|', bar3 + 1);
            if (bar4 == std::string_view::npos) continue;
            text +=
                std::string(line.substr(bar2 + 1, bar3 - bar2)) + std::string(line.substr(bar4 + 1)) + "\n";
        }
        return text;
    }
};
