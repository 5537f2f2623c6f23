#include "platform/windows/window_sockets.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>

#include "platform/folders.h"
#include "platform/format.h"
#include "platform/win32_error.h"
#include "platform/windows/window_connections.h"
#include "platform/windows/windows.h"

namespace platform {
namespace detail {
namespace {

namespace fs = std::filesystem;

// A handle drawn this often without finding a free one ends the creation.
constexpr int kHandleDraws = 64;
// The send buffer a connecting socket asks for. Its sender writes a batch of frames
// (a scanner stripe alone is some 400 KB) before it reads their replies; with the
// default buffer it waited for room several times a stripe, each wait a round of
// wake-ups through the fd watcher. The kernel caps the request at its wmem_max.
constexpr int kSendBufferBytes = 1 << 20;

// The wnd/ folder, or nullopt (last error 5) when it or the runtime folder could
// have been made or changed by someone else.
std::optional<fs::path> TrustedWindowFolder()
{
    // Every send, liveness check and listing comes here: the folders are looked at
    // once each, and wnd/ is made only when the check finds it missing.
    const fs::path runtime = RuntimeDir();
    fs::path folder = runtime / "wnd";
    const auto trusted = [&] {
        return FolderTrustProblem(runtime, FolderTrust::Client).empty() &&
               FolderTrustProblem(folder, FolderTrust::Client).empty();
    };
    if (!trusted() && (!EnsureRuntimeFolder(folder) || !trusted())) {
        SetLastError(kErrorAccessDenied);
        return std::nullopt;
    }
    return folder;
}

std::string HandleName(HWND hwnd)
{
    return Format("%08x", hwnd);
}

fs::path SocketPath(const fs::path& folder, HWND hwnd)
{
    return folder / HandleName(hwnd);
}
fs::path TitlePath(const fs::path& folder, HWND hwnd)
{
    return folder / (HandleName(hwnd) + ".title");
}
fs::path KeepPath(const fs::path& folder, HWND hwnd)
{
    return folder / (HandleName(hwnd) + ".keep");
}

// Files made here are for the service's user and the kelt group.
void ShareWithGroup(const fs::path& path)
{
    chmod(path.c_str(), 0660);
    const long group = KeltGroupId();
    if (group >= 0) (void)chown(path.c_str(), static_cast<uid_t>(-1), static_cast<gid_t>(group));
}

std::string UniqueTempName(std::string_view what)
{
    static std::atomic<uint32_t> counter{0};
    return Format(".tmp-%s-%d-%u", std::string(what), static_cast<int>(getpid()), ++counter);
}

bool FillAddress(const fs::path& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    if (text.size() >= sizeof(address.sun_path)) {
        SetLastError(kErrorFilenameExcedRange);
        return false;
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

void RemoveWindowFiles(const fs::path& folder, HWND hwnd)
{
    std::error_code ignored;
    fs::remove(SocketPath(folder, hwnd), ignored);
    fs::remove(TitlePath(folder, hwnd), ignored);
    fs::remove(KeepPath(folder, hwnd), ignored);
}

// Writes `content` to the window's file `path` through a temporary file and
// rename(), which replaces what a dead window of the same handle left there.
bool ReplaceWindowFile(const fs::path& folder, const fs::path& path, std::string_view content)
{
    const fs::path temporary = folder / UniqueTempName("file");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (!out.flush()) {
            SetLastError(kErrorWriteFault);
            return false;
        }
    }
    ShareWithGroup(temporary);
    std::error_code error;
    fs::rename(temporary, path, error);
    if (error) {
        SetLastErrorFromErrno(error.value());
        fs::remove(temporary, error);
        return false;
    }
    return true;
}

// Handles that no window may have: the reserved small numbers (the broadcast
// handle among them) and the all-ones value.
bool IsUsableHandle(uint32_t candidate)
{
    return candidate > HWND_BROADCAST && candidate != 0xFFFFFFFFu;
}

class RandomHandleSource : public WindowHandleSource {
public:
    uint32_t NextCandidate() override
    {
        std::lock_guard lock(m_mutex);
        return static_cast<uint32_t>(m_generator());
    }

private:
    std::mutex m_mutex;
    std::mt19937 m_generator{std::random_device{}()};
};

std::atomic<WindowHandleSource*> g_handleSource{nullptr};

}  // namespace

HWND CreateWindowSocket(int& listenFd)
{
    listenFd = -1;
    const std::optional<fs::path> folder = TrustedWindowFolder();
    if (!folder) return kNoWindow;
    const fs::path temporary = *folder / UniqueTempName("wnd");
    sockaddr_un address;
    if (!FillAddress(temporary, address)) return kNoWindow;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        SetLastErrorFromErrno(errno);
        return kNoWindow;
    }
    // The largest backlog the system allows: senders that arrive while the window's
    // process is busy wait in it rather than being turned away.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(fd, SOMAXCONN) != 0) {
        SetLastErrorFromErrno(errno);
        close(fd);
        unlink(temporary.c_str());
        return kNoWindow;
    }
    ShareWithGroup(temporary);
    // The socket listens before it gets its public name, so a socket file that
    // refuses connections always belongs to a dead window. link() never replaces
    // an existing name, so two processes cannot claim one handle.
    HWND hwnd = kNoWindow;
    int linkError = EEXIST;
    for (int draw = 0; draw < kHandleDraws && hwnd == kNoWindow; ++draw) {
        const uint32_t candidate = GetWindowHandleSource().NextCandidate();
        if (!IsUsableHandle(candidate)) continue;
        if (link(temporary.c_str(), SocketPath(*folder, candidate).c_str()) == 0)
            hwnd = candidate;
        else if ((linkError = errno) != EEXIST)
            break;
    }
    unlink(temporary.c_str());
    if (hwnd == kNoWindow) {
        SetLastErrorFromErrno(linkError);
        close(fd);
        return kNoWindow;
    }
    // Connections are served side by side (window_connections.h): senders may keep theirs.
    if (!ReplaceWindowFile(*folder, KeepPath(*folder, hwnd), {})) {
        const uint32_t error = GetLastError();
        RemoveWindowFiles(*folder, hwnd);
        close(fd);
        SetLastError(error);
        return kNoWindow;
    }
    listenFd = fd;
    return hwnd;
}

void CloseWindowSocket(HWND hwnd, int listenFd)
{
    // The name goes first, so no new sender finds a socket that is closing.
    RemoveWindowFiles(RuntimeDir() / "wnd", hwnd);
    if (listenFd >= 0) {
        StopServingWindowSocket(listenFd);
        close(listenFd);
    }
}

bool WriteTitleFile(HWND hwnd, std::string_view title)
{
    const std::optional<fs::path> folder = TrustedWindowFolder();
    return folder && ReplaceWindowFile(*folder, TitlePath(*folder, hwnd), title);
}

std::optional<std::string> ReadTitleFile(HWND hwnd)
{
    const std::optional<fs::path> folder = TrustedWindowFolder();
    if (!folder) return std::nullopt;
    std::ifstream in(TitlePath(*folder, hwnd), std::ios::binary);
    if (!in) return std::nullopt;
    std::string title;
    // Titles are short; a longer file is cut rather than read whole.
    title.resize(4096);
    in.read(title.data(), static_cast<std::streamsize>(title.size()));
    title.resize(static_cast<std::size_t>(in.gcount()));
    return title;
}

std::vector<HWND> ListedWindows()
{
    std::vector<HWND> handles;
    const std::optional<fs::path> folder = TrustedWindowFolder();
    if (!folder) return handles;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(*folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() != 8 || !std::all_of(name.begin(), name.end(), [](char c) {
                return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
            }))
            continue;
        handles.push_back(static_cast<HWND>(std::stoul(name, nullptr, 16)));
    }
    std::sort(handles.begin(), handles.end());
    return handles;
}

bool RemoteWindowAlive(HWND hwnd)
{
    int fd = -1;
    const ConnectResult state = ConnectToWindow(hwnd, fd);
    if (fd >= 0) close(fd);
    return state == ConnectResult::Connected || state == ConnectResult::Busy;
}

ConnectResult ConnectToWindow(HWND hwnd, int& fd)
{
    fd = -1;
    const std::optional<fs::path> folder = TrustedWindowFolder();
    if (!folder) return ConnectResult::Failed;
    sockaddr_un address;
    if (!FillAddress(SocketPath(*folder, hwnd), address)) return ConnectResult::Failed;
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        SetLastErrorFromErrno(errno);
        return ConnectResult::Failed;
    }
    // A refusal only leaves the default buffer: the frames go out all the same.
    (void)setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSendBufferBytes, sizeof kSendBufferBytes);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
        return ConnectResult::Connected;
    const int err = errno;
    close(fd);
    fd = -1;
    if (err == ECONNREFUSED) {
        RemoveWindowFiles(*folder, hwnd);
        return ConnectResult::Gone;
    }
    if (err == ENOENT || err == ENOTDIR) return ConnectResult::Gone;
    if (err == EAGAIN) return ConnectResult::Busy;
    SetLastErrorFromErrno(err);
    return ConnectResult::Failed;
}

std::optional<sFileIdentity> WindowSocketFile(HWND hwnd)
{
    const std::optional<fs::path> folder = TrustedWindowFolder();
    struct stat info {};
    if (!folder || lstat(SocketPath(*folder, hwnd).c_str(), &info) != 0 || !S_ISSOCK(info.st_mode))
        return std::nullopt;
    return sFileIdentity{info.st_dev, info.st_ino, info.st_ctim.tv_sec, info.st_ctim.tv_nsec};
}

bool WindowServesSeveralConnections(HWND hwnd)
{
    const fs::path folder = RuntimeDir() / "wnd";
    struct stat socketInfo {};
    struct stat keepInfo {};
    return lstat(SocketPath(folder, hwnd).c_str(), &socketInfo) == 0 && S_ISSOCK(socketInfo.st_mode) &&
           lstat(KeepPath(folder, hwnd).c_str(), &keepInfo) == 0 && S_ISREG(keepInfo.st_mode) &&
           keepInfo.st_uid == socketInfo.st_uid;
}

pid_t PeerProcess(int fd)
{
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return -1;
    return credentials.pid;
}

}  // namespace detail

WindowHandleSource& RandomWindowHandles()
{
    static detail::RandomHandleSource source;
    return source;
}

void SetWindowHandleSource(WindowHandleSource& source)
{
    detail::g_handleSource = &source;
}

WindowHandleSource& GetWindowHandleSource()
{
    WindowHandleSource* source = detail::g_handleSource.load();
    return source ? *source : RandomWindowHandles();
}

}  // namespace platform
