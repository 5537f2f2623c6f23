#pragma once
// cMessageLines: what the console prints for the messages it receives, one line
// each, with what a line needs from earlier messages. It remembers the names of
// the last reference list (reference events carry only an id), prints a scanner
// stripe only when none was printed in the last kStripeLineIntervalMs and says how
// many stripes that line stands for, and prints the server's once-a-second
// announcement once, counting the others.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "tools/reference_lines.h"

class cMessageLines {
public:
    static constexpr uint32_t kStripeLineIntervalMs = 200;

    // `wide`: the client's character set.
    explicit cMessageLines(bool wide) : m_bWide(wide) {}

    struct sChunkLine {
        std::string text;
        bool bPrinted = true;  // false for a stripe that is only counted
    };
    // The line of a chunk received at `tickMs` (a millisecond tick count).
    sChunkLine OnChunk(std::span<const uint8_t> message, uint32_t tickMs);
    // The line of the first announcement of `server`; nullopt for the later ones.
    std::optional<std::string> OnAnnouncement(uint32_t server);
    // "(N announcements of the server received)".
    std::string AnnouncementCount() const;

private:
    // Keeps the names of a reference list; other messages change nothing.
    void KeepReferenceNames(std::span<const uint8_t> message);
    // Counts a stripe; true when its line is printed, with `suffix` saying how many
    // stripes the line stands for.
    bool StripeTurn(uint32_t tickMs, std::string& suffix);

    bool m_bWide;
    tReferenceNames m_ReferenceNames;
    std::optional<uint32_t> m_LastStripeLineTick;
    uint32_t m_dwStripesSinceLine = 0;
    uint32_t m_dwAnnouncements = 0;
};
