#pragma once
// Internal to platform/ (the window-message layer): the files of reachable windows in
// $KELT_RUNTIME_DIR/wnd/ (a listening Unix socket "<H>", a title file "<H>.title"
// and the empty file "<H>.keep" of a window that serves several connections at
// once, H as 8 lower-case hex digits) and connecting to them. Not for callers
// outside platform/.
//
// Every call first checks that the runtime folder and wnd/ can be trusted
// (FolderTrust::Client of platform/folders.h): in a folder that someone else
// could have made or changed, no window is listed, found, made or reached, and
// the calls fail with 5.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/windows/window_types.h"

namespace platform::detail {

// Picks a handle that no live window uses (from the window handle source) and
// makes its listening socket; 0 on failure (last error). The socket is not served
// until ServeWindowSocket.
HWND CreateWindowSocket(int& listenFd);
// Stops serving, closes the socket and removes the window's files.
void CloseWindowSocket(HWND hwnd, int listenFd);

bool WriteTitleFile(HWND hwnd, std::string_view title);
std::optional<std::string> ReadTitleFile(HWND hwnd);
// Handles of every socket file in wnd/, in ascending order (dead ones included).
std::vector<HWND> ListedWindows();
// True when a window of some process listens on the handle's socket; removes the
// files of a dead one.
bool RemoteWindowAlive(HWND hwnd);

// Which file a socket file is: its inode, and when that inode last changed (a file
// made after another was removed may get its inode number).
struct sFileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    int64_t changedSeconds = 0;
    int64_t changedNanoseconds = 0;
    bool operator==(const sFileIdentity&) const = default;
};

// The window's socket file, or nullopt when there is none.
std::optional<sFileIdentity> WindowSocketFile(HWND hwnd);

enum class ConnectResult { Connected, Gone, Busy, Failed };

// Connects to the window's socket without blocking. Gone: no socket, or one that
// refuses connections (a dead window, whose files are then removed). Busy: its
// backlog is full, the window does not accept now. Failed: last error set. The
// socket asks for a send buffer that holds a batch of large frames.
ConnectResult ConnectToWindow(HWND hwnd, int& fd);

// True when the window says it serves several connections at once: its "<H>.keep"
// is a regular file of the user that owns its socket (another member of the kelt
// group cannot say it for someone else's window).
bool WindowServesSeveralConnections(HWND hwnd);

// The process id behind a connected socket (SO_PEERCRED), or -1.
pid_t PeerProcess(int fd);

}  // namespace platform::detail
