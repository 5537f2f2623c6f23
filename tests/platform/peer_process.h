#pragma once
// Starts the test peer (tests/platform/peer) as a second process and reads the
// lines it reports. The peer ends when this object closes its stdin, or at once
// with Kill().

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/windows/window_types.h"

namespace testsupport {

// A window handle or number as the peer's lines write it: eight hex digits.
std::string HexText(uint32_t value);

class PeerProcess {
public:
    explicit PeerProcess(const std::vector<std::string>& arguments);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // The next line the peer reports; "<none>" when none comes within 10 s.
    std::string ReadLine();
    // Reads the "hwnd <hex>" line of a peer that makes a window.
    platform::HWND ReadWindow();
    // Writes one line to the peer's stdin.
    void WriteLine(const std::string& line);
    // Ends the peer as a crash would (SIGKILL) and waits until it is gone.
    void Kill();
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
    std::string m_buffer;
};

}  // namespace testsupport
