/*
 * Turns messages into stamped text lines and passes them to the log file, the memory buffer or
 * both. Log splits and formats under m_csLines; for the file, WriteFoldedLine asks m_Repeats
 * whether the line is due. The count of an ended repetition comes out with a later line or through
 * FlushRepeatedLines, since no timer drives it. The memory buffer's methods take the same lock, so
 * a message is buffered whole before anyone reads or resets it.
 */
#include "foundation/log/zenlog.h"

#include <utility>
#include <vector>

#include "foundation/log/log_lines.h"
#include "platform/folders.h"
#include "platform/format.h"
#include "platform/process/process_info.h"

namespace {

constexpr std::size_t kSourceChars = 8;

}  // namespace

cZenlog::cZenlog(platform::Clock& clock, ThreadIdSource threadId)
    : cThread("cZenlog", clock),
      m_sSource(platform::CutToUtf16Units(platform::ComputerName(), kSourceChars)),
      m_sFolder(platform::FromNativePath(platform::CommonDocumentsFolder()) + "\\Halvik\\Kelt\\LogFiles"),
      m_threadId(threadId ? std::move(threadId) : ThreadIdSource(&platform::CurrentThreadId))
{
    BuildFilePath();
}

void cZenlog::BuildFilePath()
{
    m_sFilePath = m_sFolder + "\\" + m_sFileName;
}

void cZenlog::Log(std::string_view type, const char* message)
{
    std::lock_guard lock(m_csLines);
    if (message == nullptr) return;
    try {
        // One time stamp and thread id for every line of the message.
        const platform::SystemTime now = m_clock.LocalTime();
        const uint32_t threadId = m_threadId();
        for (std::string_view line : SplitLogMessage(message)) {
            std::string text = FormatLine(now, threadId, type, line);
            // The file comes first because the memory buffer takes text by move.
            if (m_bFileOutput) WriteFoldedLine(now, threadId, type, line, text);
            if (m_bMemoryLog) AppendMemoryLine(std::move(text));
        }
    } catch (...) {
        // The logger has nowhere to report its own failure; the rest of the message is lost.
    }
}

std::string cZenlog::FormatLine(const platform::SystemTime& now, uint32_t threadId, std::string_view type,
                                std::string_view line) const
{
    // FormatPatternLine takes no thread id, so a line laid out by m_sPattern carries none.
    return m_sPattern.empty() ? FormatLogLine(now, threadId, type, m_sSource, line)
                              : FormatPatternLine(m_sPattern, now, type, m_sSource, line);
}

void cZenlog::WriteFoldedLine(const platform::SystemTime& now, uint32_t threadId, std::string_view type,
                              std::string_view line, const std::string& text)
{
    std::vector<cRepeatedLines::sEnded> ended;
    // Take compares the bare line, because the time stamp in text would make repeats look
    // different.
    const bool write = m_Repeats.Take(type, line, m_clock.TickCount(), ended);
    // A count line carries the stamp and thread id of the line that flushed it out, not those of
    // the repeated one.
    for (const cRepeatedLines::sEnded& repetition : ended)
        WriteFileLine(
            FormatLine(now, threadId, repetition.type,
                       platform::Format("%s (repeated %lu times)", repetition.message, repetition.repeats)));
    if (write) WriteFileLine(text);
}

void cZenlog::FlushRepeatedLines()
{
    std::lock_guard lock(m_csLines);
    try {
        const platform::SystemTime now = m_clock.LocalTime();
        const uint32_t threadId = m_threadId();
        // TakeAll empties the tracker even when file output is off; the counts are then dropped.
        for (const cRepeatedLines::sEnded& repetition : m_Repeats.TakeAll())
            if (m_bFileOutput)
                WriteFileLine(FormatLine(
                    now, threadId, repetition.type,
                    platform::Format("%s (repeated %lu times)", repetition.message, repetition.repeats)));
    } catch (...) {
        // As for any line: the logger has nowhere to report its own failure.
    }
}

// Trimming comes before the append: with a limit of 1 the buffer is cut to 2 lines, then grows to
// 3.
void cZenlog::AppendMemoryLine(std::string line)
{
    while (m_MemoryLog.size() > static_cast<std::size_t>(m_dwMemoryLogLines) + 1) m_MemoryLog.pop_front();
    m_MemoryLog.push_back(std::move(line));
}

void cZenlog::SetMemoryLog(bool enable, uint32_t lines)
{
    std::lock_guard lock(m_csLines);
    if (enable == m_bMemoryLog && lines == m_dwMemoryLogLines) return;
    m_MemoryLog.clear();
    m_bMemoryLog = enable;
    m_dwMemoryLogLines = lines == 0 ? 1 : lines;
}

bool cZenlog::GetMemoryLog(std::string& text)
{
    std::lock_guard lock(m_csLines);
    if (!m_bMemoryLog) return false;
    // Joined separately, so text keeps its old value if an allocation throws.
    std::string joined;
    for (const std::string& line : m_MemoryLog) joined += line;
    text = std::move(joined);
    return true;
}
