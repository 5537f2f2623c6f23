#pragma once
// cMelodies: the arm's melodies. Builds the 'm' request from the melody file (an
// INI file: "General" "NbMelodies", then "Melody<i>" with "Description",
// "Parameters" and "Sounds", a list of frequency, duration, volume triples),
// stores it in the arm, and plays a stored or a custom melody ('p').
//
// Locks and time-outs: every member is an operation of the motherboard (named
// "COrxMotherboard::..." in its log lines) and holds the command lock; the
// requests wait for the transport's time-out of the link and use the request
// retries.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "arm/motherboard/parts/board_table.h"
#include "arm/motherboard/parts/last_error.h"
#include "arm/motherboard/parts/request_channel.h"

inline constexpr uint32_t kMaxMelodies = 100;
inline constexpr uint32_t kMelodiesRequestCapacity = 2048;

class cMelodies {
public:
    cMelodies(cRequestChannel& channel, cLastError& lastError, const cBoardTable& boards);

    // The melody file, in the system's path form.
    void SetFilePath(std::string path);
    bool CreateMelodiesRequest(std::vector<uint8_t>& request);
    bool SendMelodies();
    bool PlayStoredMelody(uint8_t index, uint8_t volume, bool flag);
    bool PlayCustomMelody(uint8_t count, std::span<const uint32_t> notes, uint8_t volume, bool flag);
    bool IsPlayMelodySupported();
    uint32_t Count() const { return m_dwNbMelodies; }

private:
    cRequestChannel& m_channel;
    cLastError& m_lastError;
    const cBoardTable& m_boards;
    uint32_t m_dwNbMelodies = 0;
    std::string m_sMelodyFilePath;
};
