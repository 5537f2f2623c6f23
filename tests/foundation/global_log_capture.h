#pragma once
// Captures what the global logger writes during a test, through its memory buffer.

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/log/log.h"
#include "foundation/log/zenlog.h"

namespace testsupport {

class GlobalLogCapture {
public:
    GlobalLogCapture()
    {
        GlobalZenlog().SetMemoryLog(false, 0);
        GlobalZenlog().SetMemoryLog(true, 1000);
    }
    ~GlobalLogCapture() { GlobalZenlog().SetMemoryLog(false, 0); }
    GlobalLogCapture(const GlobalLogCapture&) = delete;
    GlobalLogCapture& operator=(const GlobalLogCapture&) = delete;

    // Each captured line as "Type|message", without the date, thread id, source
    // and the CR LF.
    std::vector<std::string> Lines() const
    {
        std::string text;
        GlobalZenlog().GetMemoryLog(text);
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find("\r\n", start);
            const std::string line = text.substr(start, end - start);
            start = end + 2;
            const std::size_t typeStart = line.find('|', line.find('|') + 1) + 1;
            const std::size_t sourceStart = line.find('|', typeStart) + 1;
            const std::size_t messageStart = line.find('|', sourceStart) + 1;
            lines.push_back(line.substr(typeStart, sourceStart - typeStart) + line.substr(messageStart));
        }
        return lines;
    }

    // Whether a captured line is exactly `line`.
    bool HasLine(const std::string& line) const
    {
        const std::vector<std::string> lines = Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // The same lines joined, each followed by "\n".
    std::string Text() const
    {
        std::string text;
        for (const std::string& line : Lines()) text += line + "\n";
        return text;
    }
};

}  // namespace testsupport
