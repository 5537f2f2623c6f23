// The QZ camera library stand-in: one library state for the process, a delivery
// thread that hands status messages, images and point frames to the callbacks in
// the order they were sent, and a connection thread that keeps the managed
// record's connection state and temperature current.

#include "vendorlibs/qzx/qz_api.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "platform/format.h"
#include "vendorlibs/qzx/qz_standin.h"

namespace {

using qzapi::eQZTable;

// Runs queued deliveries on its own thread, one at a time, in order.
class cDelivery {
public:
    // Does nothing while a thread exists. The stop flag is cleared before the thread starts, as
    // Loop() would otherwise end at once; after a Stop() that joined, the class can be started
    // again.
    void Start()
    {
        std::lock_guard lock(m_mutex);
        if (m_thread.joinable()) return;
        m_bStop = false;
        m_thread = std::thread([this] { Loop(); });
    }
    // When it returns, no delivery runs any more; the ones still queued are dropped.
    void Stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_bStop = true;
            m_queue.clear();
        }
        m_wake.notify_all();
        // A thread cannot join itself, so a Stop() made from inside a delivery only sets the flag,
        // and the loop ends once that delivery returns.
        if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
    }
    // Deliveries are kept only between Start() and Stop(); outside that span they are dropped
    // without notice.
    void Post(std::function<void()> delivery)
    {
        {
            std::lock_guard lock(m_mutex);
            if (!m_thread.joinable() || m_bStop) return;
            m_queue.push_back(std::move(delivery));
        }
        m_wake.notify_all();
    }
    // Waits until the queue is empty and the delivery taken from it has finished. It must not be
    // called from inside a delivery: that delivery keeps m_bBusy set, so the wait could not end.
    void WaitIdle()
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return (m_queue.empty() && !m_bBusy) || !m_thread.joinable(); });
    }

private:
    void Loop()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_bStop || !m_queue.empty(); });
            // Checked before the queue, so a stop wins over deliveries that are still waiting.
            if (m_bStop) break;
            std::function<void()> delivery = std::move(m_queue.front());
            m_queue.pop_front();
            m_bBusy = true;
            // The delivery runs without the lock for two reasons: it may call Post(), and it may
            // take the library lock. PostStatus() takes the library lock first and this one
            // second, so holding this one here would reverse the order and could deadlock.
            lock.unlock();
            delivery();
            lock.lock();
            m_bBusy = false;
            m_idle.notify_all();
        }
        m_bBusy = false;
        m_idle.notify_all();
    }

    // Guards the queue and both flags. It may be taken while the library lock is held, not the
    // other way round.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_queue;
    std::thread m_thread;
    bool m_bStop = false;
    bool m_bBusy = false;
};

// An injected failure. A positive count is used up by one per failing call, 0 means no failure,
// and a negative count never runs out.
struct sFailure {
    int32_t code = 0;
    int times = 0;
};

// The clock is borrowed, not owned. Enter() skips the delay when ms is 0 or the clock is null.
struct sDelay {
    uint32_t ms = 0;
    platform::Clock* clock = nullptr;
};

// The state shared by the API functions, the test controls and both threads. It is also the event
// sink handed to the device in QZ_API_StartCam, which is how frames reach the delivery queue.
class cLibrary : public qzapi::IQZCameraEvents {
public:
    std::mutex mutex;
    // Not owned: it must stay alive until another device or null is attached.
    qzapi::IQZCameraDevice* device = nullptr;
    std::map<std::string, sFailure> failures;
    std::map<std::string, sDelay> delays;
    std::set<uint32_t> suppressed;
    std::vector<std::string> calls;
    std::map<uint32_t, uint32_t> variables;
    // Indexed by eQZTable. No value means that nothing was loaded, so TableInfo() asks the device
    // for its flash text; a loaded text, even an empty one, takes precedence.
    std::optional<std::string> loaded[2];
    std::string version = kQZApiVersion;
    bool bInitialized = false;
    QZStatusCallback statusCallback = nullptr;
    QZImageCallback imageCallback = nullptr;
    QZPointCallback pointCallback = nullptr;
    int32_t operationMode = 0;
    // The cameras with a command in progress, and how often a second command came
    // for one of them meanwhile (the camera library takes one command at a time).
    std::set<const sQZCameraRecord*> commanded;
    int overlappingCommands = 0;
    cDelivery delivery;

    // The connection thread.
    sQZCameraRecord* managed = nullptr;
    std::thread connectionThread;
    std::condition_variable connectionWake;
    bool bConnectionStop = false;

    // The points are moved and the frame info is copied into the delivery, so both live until the
    // callback has run. Three floats make a point: 300 floats are reported as 100 points. The
    // library lock is not taken on the calling thread, so the device may send frames from within
    // its own Start() or Stop().
    void PointFrame(std::vector<float> points, const sQZFrameInfo& info) override
    {
        delivery.Post([this, points = std::move(points), frameInfo = info]() mutable {
            // The callback is looked up at delivery time, so a frame queued earlier goes to
            // whichever callback is registered by then. It is called after the lock is released,
            // which lets it use API functions that take the same lock.
            QZPointCallback callback = nullptr;
            {
                std::lock_guard lock(mutex);
                callback = pointCallback;
            }
            if (callback != nullptr)
                callback(nullptr, static_cast<uint32_t>(points.size() / 3), nullptr, points.data(),
                         &frameInfo);
        });
    }
    void Image(uint32_t width, uint32_t height, std::vector<uint8_t> pixels) override
    {
        delivery.Post([this, width, height, pixels = std::move(pixels)] {
            QZImageCallback callback = nullptr;
            {
                std::lock_guard lock(mutex);
                callback = imageCallback;
            }
            if (callback != nullptr) callback(nullptr, width, height, nullptr, pixels.data());
        });
    }
    // Called with the library lock held.
    void PostStatus(uint32_t messageId)
    {
        // Decided when the message is posted: suppressing an id later does not remove a message
        // already queued.
        if (suppressed.count(messageId) != 0) return;
        delivery.Post([this, messageId] {
            QZStatusCallback callback = nullptr;
            {
                std::lock_guard lock(mutex);
                callback = statusCallback;
            }
            if (callback != nullptr) callback(nullptr, nullptr, messageId);
        });
    }
    // Called with the library lock held.
    void RefreshManaged()
    {
        if (managed == nullptr) return;
        const bool reachable = device != nullptr && device->IsReachable();
        // The exchange yields the previous state, so the callback runs only on the change to
        // connected and not at each refresh. A camera that stays reachable gives one call; one
        // that drops out and returns gives another.
        const int32_t before = managed->ConnectionState.exchange(reachable ? kQZConnected : kQZDisconnected);
        if (reachable) managed->Temperature = device->Temperature();
        // The temperature is already up to date here. The callback runs with the library lock
        // held, so it must not call a function that takes that lock.
        if (reachable && before != kQZConnected && managed->ConnectionCallback != nullptr)
            managed->ConnectionCallback(managed);
    }
    std::string TableInfo(eQZTable table)
    {
        const auto index = static_cast<std::size_t>(table);
        if (loaded[index]) return *loaded[index];
        return device != nullptr ? device->FlashTableInfo(table) : std::string();
    }
};

// Never destroyed: its threads may be asked for until the process ends.
cLibrary& Library()
{
    static auto* library = new cLibrary;
    return *library;
}

// Records the call, waits its delay and gives its injected failure, if any.
std::optional<int32_t> Enter(const char* name, const std::string& arguments = {})
{
    cLibrary& library = Library();
    sDelay delay;
    {
        std::lock_guard lock(library.mutex);
        // Logged before the failure and connection checks, so a call that goes on to fail appears
        // in Calls() too.
        library.calls.push_back(std::string(name) + "(" + arguments + ")");
        if (const auto it = library.delays.find(name); it != library.delays.end()) delay = it->second;
    }
    // Sleeps without the lock, so calls from other threads can overlap with this one. The failure
    // is looked up afterwards and therefore includes one injected during the delay.
    if (delay.ms != 0 && delay.clock != nullptr) delay.clock->Sleep(delay.ms);
    std::lock_guard lock(library.mutex);
    const auto it = library.failures.find(name);
    if (it == library.failures.end() || it->second.times == 0) return std::nullopt;
    // With times 2, two calls fail and the third passes, as the entry stays at 0. With -1 the
    // count is left alone and the call keeps failing.
    if (it->second.times > 0) --it->second.times;
    return it->second.code;
}

// The camera when it answers; null otherwise. Called with the library lock held.
qzapi::IQZCameraDevice* Camera(sQZCameraRecord* camera)
{
    cLibrary& library = Library();
    // The record is only tested for null and not compared with the managed one: each record stands
    // for the one attached device.
    if (camera == nullptr || library.device == nullptr || !library.device->IsReachable()) return nullptr;
    return library.device;
}

// Writes up to kQZLutInfoSize bytes including the terminator, so the target must have that much
// room. Longer text is cut.
void CopyText(char* out, const std::string& text)
{
    const std::size_t n = std::min(text.size(), kQZLutInfoSize - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// A table file: its identification text on the first line, then the table.
int32_t SaveTable(sQZCameraRecord* camera, const char* path, const char* info)
{
    cLibrary& library = Library();
    std::lock_guard lock(library.mutex);
    if (Camera(camera) == nullptr) return QZ_ERR_NOT_CONNECTED;
    if (path == nullptr || info == nullptr) return QZ_ERR_NULLPOINTER;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << std::string(info, strnlen(info, kQZLutInfoSize)) << "\n"
         << "table of " << info << "\n";
    // Closing flushes the file, so the test that follows covers a failed open, a failed write and
    // a failed flush alike.
    file.close();
    return file ? QZ_OK : QZ_ERR_WRITE_FILE;
}

int32_t LoadTableFile(sQZCameraRecord* camera, eQZTable table, const char* path, char* info)
{
    cLibrary& library = Library();
    std::lock_guard lock(library.mutex);
    if (Camera(camera) == nullptr) return QZ_ERR_NOT_CONNECTED;
    if (path == nullptr || info == nullptr) return QZ_ERR_NULLPOINTER;
    std::ifstream file(path, std::ios::binary);
    if (!file) return QZ_ERR_NO_FILE;
    std::string text;
    // Separates an empty file from a missing one: the file opened, but it has no first line to
    // read.
    if (!std::getline(file, text)) return QZ_ERR_FILE_NOT_READ;
    text.resize(std::min(text.size(), kQZLutInfoSize - 1));
    // From here on TableInfo() reports this text instead of the flash text, until another load
    // replaces it or Reset() clears it.
    library.loaded[static_cast<std::size_t>(table)] = text;
    CopyText(info, text);
    return QZ_OK;
}

// Stores the flash text as the loaded one, replacing a text that came from a file. Completion is
// reported by a status message, which the delivery thread cannot hand over before this function
// returns, since it needs the library lock to find the callback.
int32_t LoadFromFlash(sQZCameraRecord* camera, eQZTable table, uint32_t doneMessage)
{
    cLibrary& library = Library();
    std::lock_guard lock(library.mutex);
    qzapi::IQZCameraDevice* device = Camera(camera);
    if (device == nullptr) return QZ_ERR_NOT_CONNECTED;
    library.loaded[static_cast<std::size_t>(table)] = device->FlashTableInfo(table);
    library.PostStatus(doneMessage);
    return QZ_OK;
}

// A command that only needs a connected camera.
// Marks a command in progress on `camera` for its lifetime; a second one at the
// same time is counted (the caller is to serialise a camera's commands).
class cCommandOnCamera {
public:
    explicit cCommandOnCamera(const sQZCameraRecord* camera) : m_pCamera(camera)
    {
        cLibrary& library = Library();
        std::lock_guard lock(library.mutex);
        // The insertion tells whether the camera was free. If it was already marked, this command
        // only counts as an overlap.
        m_bMarked = library.commanded.insert(camera).second;
        if (!m_bMarked) ++library.overlappingCommands;
    }
    ~cCommandOnCamera()
    {
        cLibrary& library = Library();
        std::lock_guard lock(library.mutex);
        // Only the command that set the mark removes it. If B starts while A runs, the count goes
        // up by one and the end of B leaves the mark of A in place.
        if (m_bMarked) library.commanded.erase(m_pCamera);
    }
    // A copy would remove the same mark a second time, possibly while another command holds it.
    cCommandOnCamera(const cCommandOnCamera&) = delete;
    cCommandOnCamera& operator=(const cCommandOnCamera&) = delete;

private:
    const sQZCameraRecord* m_pCamera;
    bool m_bMarked = false;
};

int32_t ConnectedCommand(sQZCameraRecord* camera)
{
    cLibrary& library = Library();
    std::lock_guard lock(library.mutex);
    return Camera(camera) != nullptr ? QZ_OK : QZ_ERR_NOT_CONNECTED;
}

// Gives numbers in the call log their short form, such as "0.5" or "30", so a test comparing log
// entries must write them that way.
std::string Number(float value)
{
    return platform::Format("%g", static_cast<double>(value));
}

}  // namespace

// The pointer refers to the library's own string and is good until SetApiVersion() or Reset()
// assigns a new one. This call is neither logged nor open to injected failures.
const char* QZ_API_GetAPIVersion()
{
    cLibrary& library = Library();
    std::lock_guard lock(library.mutex);
    return library.version.c_str();
}

int32_t QZ_API_Init(QZStatusCallback statusCallback)
{
    if (auto failure = Enter("QZ_API_Init")) return *failure;
    cLibrary& library = Library();
    {
        std::lock_guard lock(library.mutex);
        // A second Init without an Exit between them is refused and keeps the first status
        // callback.
        if (library.bInitialized) return QZ_ERR_STILL_INITIALIZED;
        library.bInitialized = true;
        library.statusCallback = statusCallback;
    }
    library.delivery.Start();
    return QZ_OK;
}

int32_t QZ_API_RegisterUserCB(int32_t kind, uint32_t flags, QZUserCallback callback)
{
    if (auto failure = Enter("QZ_API_RegisterUserCB", platform::Format("%ld, 0x%lx", kind, flags)))
        return *failure;
    cLibrary& library = Library();
    std::lock_guard lock(library.mutex);
    // The generic pointer is cast according to kind, so the caller must pass a function that
    // really has the matching signature. Null unregisters, as the deliveries test for it.
    if (kind == kQZCallbackImage)
        library.imageCallback = reinterpret_cast<QZImageCallback>(callback);
    else if (kind == kQZCallbackPoints)
        library.pointCallback = reinterpret_cast<QZPointCallback>(callback);
    else
        return -1012;  // no valid CBtype
    return QZ_OK;
}

int32_t QZ_API_Exit()
{
    if (auto failure = Enter("QZ_API_Exit")) return *failure;
    cLibrary& library = Library();
    // Must come before the lock is taken: a running delivery needs the library lock to fetch its
    // callback, so joining its thread with the lock held would deadlock.
    library.delivery.Stop();
    // Only the initialised flag and the callbacks are cleared. Variables, loaded tables and the
    // operation mode survive until Reset().
    std::lock_guard lock(library.mutex);
    library.bInitialized = false;
    library.statusCallback = nullptr;
    library.imageCallback = nullptr;
    library.pointCallback = nullptr;
    return QZ_OK;
}

int32_t QZ_API_StartCameraConnectionManagement(sQZCameraRecord* camera)
{
    // Tested before Enter(), because the log entry reads the address and port from the record.
    if (camera == nullptr) return QZ_ERR_NULLPOINTER;
    // Only stored and logged: the stand-in never opens a connection.
    if (auto failure = Enter("QZ_API_StartCameraConnectionManagement",
                             platform::Format("%s:%ld", camera->IPAddress, camera->Port)))
        return *failure;
    cLibrary& library = Library();
    std::lock_guard lock(library.mutex);
    // One record is managed at a time; a second start is refused until the first has been stopped.
    if (library.connectionThread.joinable()) return -1003;  // camera is still active
    library.managed = camera;
    library.bConnectionStop = false;
    // Sets the state before returning, so the caller need not wait for the thread's first pass.
    library.RefreshManaged();
    library.connectionThread = std::thread([&library] {
        std::unique_lock threadLock(library.mutex);
        while (!library.bConnectionStop) {
            library.RefreshManaged();
            // Gives up the library lock between passes, which lets other calls in. The state is
            // refreshed about every 5 ms, and a stop request cuts the wait short.
            library.connectionWake.wait_for(threadLock, std::chrono::milliseconds(5));
        }
    });
    return QZ_OK;
}

int32_t QZ_API_StopCameraConnectionManagement(sQZCameraRecord* camera)
{
    if (auto failure = Enter("QZ_API_StopCameraConnectionManagement")) return *failure;
    cLibrary& library = Library();
    std::thread thread;
    {
        std::lock_guard lock(library.mutex);
        // Only the record that was started can be stopped. With nothing managed, null matches and
        // the call succeeds without effect.
        if (library.managed != camera) return -1005;  // connection can't be closed
        library.bConnectionStop = true;
        // Moved out under the lock and joined after it is released, as the loop needs the lock to
        // see the stop flag. The moved-from member is no longer joinable, so a new start is
        // accepted.
        thread = std::move(library.connectionThread);
    }
    library.connectionWake.notify_all();
    if (thread.joinable()) thread.join();
    std::lock_guard lock(library.mutex);
    // Set by hand, since no thread refreshes the record any more.
    if (library.managed != nullptr) library.managed->ConnectionState = kQZDisconnected;
    library.managed = nullptr;
    return QZ_OK;
}

int32_t QZ_API_GetSystemInfo(sQZCameraRecord* camera, sQZSystemInfo* info)
{
    if (auto failure = Enter("QZ_API_GetSystemInfo")) return *failure;
    cLibrary& library = Library();
    std::lock_guard lock(library.mutex);
    qzapi::IQZCameraDevice* device = Camera(camera);
    // The connection is checked before the output pointer, so a call that is wrong in both ways
    // reports the missing connection.
    if (device == nullptr) return QZ_ERR_NOT_CONNECTED;
    if (info == nullptr) return QZ_ERR_NULLPOINTER;
    *info = device->SystemInfo();
    return QZ_OK;
}

int32_t QZ_API_GetComPars(sQZCameraRecord* camera, sQZComPars* pars)
{
    if (auto failure = Enter("QZ_API_GetComPars")) return *failure;
    cLibrary& library = Library();
    std::lock_guard lock(library.mutex);
    qzapi::IQZCameraDevice* device = Camera(camera);
    if (device == nullptr) return QZ_ERR_NOT_CONNECTED;
    if (pars == nullptr) return QZ_ERR_NULLPOINTER;
    *pars = device->ComPars();
    return QZ_OK;
}

// Has no error code to return, so an injected failure and a missing connection both give null. The
// block is static: the caller must not free it.
const void* QZ_API_GetSysParExt(sQZCameraRecord* camera)
{
    static const uint8_t kSysParExt[64] = {};
    if (Enter("QZ_API_GetSysParExt")) return nullptr;
    return ConnectedCommand(camera) == QZ_OK ? kSysParExt : nullptr;
}

int32_t QZ_API_ReadLutInfo(sQZCameraRecord* camera, char* lutInfo, char* crLutInfo)
{
    if (auto failure = Enter("QZ_API_ReadLutInfo")) return *failure;
    cLibrary& library = Library();
    std::lock_guard lock(library.mutex);
    if (Camera(camera) == nullptr) return QZ_ERR_NOT_CONNECTED;
    // Both buffers are required and need room for kQZLutInfoSize bytes each, as CopyText() may
    // fill them completely.
    if (lutInfo == nullptr || crLutInfo == nullptr) return QZ_ERR_NULLPOINTER;
    CopyText(lutInfo, library.TableInfo(eQZTable::Lut));
    CopyText(crLutInfo, library.TableInfo(eQZTable::CrLut));
    return QZ_OK;
}

int32_t QZ_API_WriteFileToLUT(sQZCameraRecord* camera, const char* path, char* info)
{
    // A null path is logged as an empty one. LoadTableFile() still rejects it, after the
    // connection check.
    if (auto failure = Enter("QZ_API_WriteFileToLUT", path != nullptr ? path : "")) return *failure;
    return LoadTableFile(camera, eQZTable::Lut, path, info);
}

int32_t QZ_API_WriteFileToCrLUT(sQZCameraRecord* camera, const char* path, char* info)
{
    if (auto failure = Enter("QZ_API_WriteFileToCrLUT", path != nullptr ? path : "")) return *failure;
    return LoadTableFile(camera, eQZTable::CrLut, path, info);
}

int32_t QZ_API_LoadLutFromCameraFlash(sQZCameraRecord* camera)
{
    if (auto failure = Enter("QZ_API_LoadLutFromCameraFlash")) return *failure;
    return LoadFromFlash(camera, eQZTable::Lut, kQZStatusLutLoaded);
}

int32_t QZ_API_LoadCrLutFromCameraFlash(sQZCameraRecord* camera)
{
    if (auto failure = Enter("QZ_API_LoadCrLutFromCameraFlash")) return *failure;
    return LoadFromFlash(camera, eQZTable::CrLut, kQZStatusCrLutLoaded);
}

int32_t QZ_API_WriteLUTtoFile(sQZCameraRecord* camera, const char* path, const char* info)
{
    if (auto failure = Enter("QZ_API_WriteLUTtoFile", path != nullptr ? path : "")) return *failure;
    return SaveTable(camera, path, info);
}

int32_t QZ_API_WriteCrLUTtoFile(sQZCameraRecord* camera, const char* path, const char* info)
{
    if (auto failure = Enter("QZ_API_WriteCrLUTtoFile", path != nullptr ? path : "")) return *failure;
    return SaveTable(camera, path, info);
}

int32_t QZ_API_GetFov(sQZCameraRecord* camera, float* fov)
{
    if (auto failure = Enter("QZ_API_GetFov")) return *failure;
    cLibrary& library = Library();
    std::lock_guard lock(library.mutex);
    qzapi::IQZCameraDevice* device = Camera(camera);
    if (device == nullptr) return QZ_ERR_NOT_CONNECTED;
    if (fov == nullptr) return QZ_ERR_NULLPOINTER;
    device->Fov(fov);
    return QZ_OK;
}

// The larger limit comes first, in the parameters and in the log entry: limits of 2 and 0.5 are
// logged as "2, 0.5".
int32_t QZ_API_SetDistanceLedLimits(sQZCameraRecord* camera, float maxZ, float minZ)
{
    if (auto failure = Enter("QZ_API_SetDistanceLedLimits", Number(maxZ) + ", " + Number(minZ)))
        return *failure;
    return ConnectedCommand(camera);
}

int32_t QZ_API_LedCommand(sQZCameraRecord* camera, const uint8_t* command, uint32_t* answer)
{
    // Tested before Enter(), since the log entry reads the first three bytes of the command, which
    // must therefore be at least that long. A call with a null pointer is not logged.
    if (command == nullptr || answer == nullptr) return QZ_ERR_NULLPOINTER;
    if (auto failure =
            Enter("QZ_API_LedCommand", platform::Format("%u, %u, %u", command[0], command[1], command[2])))
        return *failure;
    *answer = 0;
    return ConnectedCommand(camera);
}

int32_t QZ_API_SetExposureTime(sQZCameraRecord* camera, uint32_t mode, float value, uint32_t, uint32_t,
                               uint32_t)
{
    // Declared before Enter(), so the mark also covers a scripted delay. This lets a test stretch
    // one command and see whether another thread sends a second one meanwhile.
    const cCommandOnCamera command(camera);
    if (auto failure = Enter("QZ_API_SetExposureTime", platform::Format("%lu, %s", mode, Number(value))))
        return *failure;
    return ConnectedCommand(camera);
}

int32_t QZ_API_SetFramerate(sQZCameraRecord* camera, float framesPerSecond)
{
    if (auto failure = Enter("QZ_API_SetFramerate", Number(framesPerSecond))) return *failure;
    return ConnectedCommand(camera);
}

int32_t QZ_API_SetTriggerMode(sQZCameraRecord* camera, int32_t mode)
{
    if (auto failure = Enter("QZ_API_SetTriggerMode", platform::Format("%ld", mode))) return *failure;
    return ConnectedCommand(camera);
}

int32_t QZ_API_SetOperationMode(sQZCameraRecord* camera, int32_t mode)
{
    const cCommandOnCamera command(camera);
    if (auto failure = Enter("QZ_API_SetOperationMode", platform::Format("%ld", mode))) return *failure;
    cLibrary& library = Library();
    std::lock_guard lock(library.mutex);
    if (Camera(camera) == nullptr) return QZ_ERR_NOT_CONNECTED;
    // Accepts 1 to 3; 0 and 4 are refused and leave the previous mode in force. The stored mode
    // takes effect at the next QZ_API_StartCam.
    if (mode < 1 || mode > 3) return QZ_ERR_PARAMETER_RANGE;
    library.operationMode = mode;
    return QZ_OK;
}

int32_t QZ_API_SetLaser(sQZCameraRecord* camera, uint32_t mode, float value)
{
    const cCommandOnCamera command(camera);
    if (auto failure = Enter("QZ_API_SetLaser", platform::Format("%lu, %s", mode, Number(value))))
        return *failure;
    return ConnectedCommand(camera);
}

int32_t QZ_API_SetSpotLaser(sQZCameraRecord* camera, uint32_t mode, float value)
{
    const cCommandOnCamera command(camera);
    if (auto failure = Enter("QZ_API_SetSpotLaser", platform::Format("%lu, %s", mode, Number(value))))
        return *failure;
    return ConnectedCommand(camera);
}

// An id that was never set reads as 0, because the map's operator[] adds a zero entry for it.
int32_t QZ_API_GetVariable(sQZCameraRecord* camera, uint32_t id, uint32_t, uint32_t* value)
{
    if (auto failure = Enter("QZ_API_GetVariable", platform::Format("%lu", id))) return *failure;
    cLibrary& library = Library();
    std::lock_guard lock(library.mutex);
    if (Camera(camera) == nullptr) return QZ_ERR_NOT_CONNECTED;
    if (value == nullptr) return QZ_ERR_NULLPOINTER;
    *value = library.variables[id];
    return QZ_OK;
}

int32_t QZ_API_SetVariable(sQZCameraRecord* camera, uint32_t id, uint32_t kind, uint32_t,
                           const uint32_t* value)
{
    // Tested first, as the log entry contains the value itself. The kind is logged but not stored,
    // so a later read depends on the id alone.
    if (value == nullptr) return QZ_ERR_NULLPOINTER;
    if (auto failure = Enter("QZ_API_SetVariable", platform::Format("%lu, %lu, %lu", id, kind, *value)))
        return *failure;
    cLibrary& library = Library();
    std::lock_guard lock(library.mutex);
    if (Camera(camera) == nullptr) return QZ_ERR_NOT_CONNECTED;
    library.variables[id] = *value;
    return QZ_OK;
}

int32_t QZ_API_StartCam(sQZCameraRecord* camera)
{
    if (auto failure = Enter("QZ_API_StartCam")) return *failure;
    cLibrary& library = Library();
    std::lock_guard lock(library.mutex);
    qzapi::IQZCameraDevice* device = Camera(camera);
    if (device == nullptr) return QZ_ERR_NOT_CONNECTED;
    // Runs with the library lock held, which the device's own code must allow for. Frames it sends
    // before Start() returns are queued ahead of the started message. The mode is 0 if none was
    // set.
    device->Start(library, library.operationMode);
    library.PostStatus(kQZStatusStarted);
    return QZ_OK;
}

int32_t QZ_API_StopCam(sQZCameraRecord* camera)
{
    if (auto failure = Enter("QZ_API_StopCam")) return *failure;
    cLibrary& library = Library();
    std::lock_guard lock(library.mutex);
    qzapi::IQZCameraDevice* device = Camera(camera);
    if (device == nullptr) return QZ_ERR_NOT_CONNECTED;
    // Stopping comes before the message, so frames sent up to the end of Stop() reach the
    // callbacks before the stopped message does.
    device->Stop();
    library.PostStatus(kQZStatusStopped);
    return QZ_OK;
}

namespace qzstandin {

void AttachCamera(qzapi::IQZCameraDevice* device)
{
    cLibrary& library = Library();
    std::lock_guard lock(library.mutex);
    library.device = device;
    // Updates the managed record at once instead of at the next pass. Attaching null makes it
    // disconnected.
    library.RefreshManaged();
}

// Clears what tests inject and record, but keeps the attached device, the managed record, the
// callbacks and the initialised flag. It can therefore be used while the library is running.
void Reset()
{
    cLibrary& library = Library();
    std::lock_guard lock(library.mutex);
    library.failures.clear();
    library.delays.clear();
    library.suppressed.clear();
    library.calls.clear();
    library.variables.clear();
    library.loaded[0].reset();
    library.loaded[1].reset();
    library.version = kQZApiVersion;
    library.operationMode = 0;
    library.overlappingCommands = 0;
}

int OverlappingCommands()
{
    cLibrary& library = Library();
    std::lock_guard lock(library.mutex);
    return library.overlappingCommands;
}

// The name must be the exact API function name, as Enter() looks it up. A new entry replaces the
// old one together with its remaining count.
void FailCall(const std::string& name, int32_t code, int times)
{
    cLibrary& library = Library();
    std::lock_guard lock(library.mutex);
    library.failures[name] = sFailure{code, times};
}

// Stores the address of the clock, which must outlive the entry: until Reset() or a later delay
// for the same name.
void DelayCall(const std::string& name, uint32_t ms, platform::Clock& clock)
{
    cLibrary& library = Library();
    std::lock_guard lock(library.mutex);
    library.delays[name] = sDelay{ms, &clock};
}

void SuppressStatus(uint32_t messageId)
{
    cLibrary& library = Library();
    std::lock_guard lock(library.mutex);
    library.suppressed.insert(messageId);
}

void SetApiVersion(const std::string& version)
{
    cLibrary& library = Library();
    std::lock_guard lock(library.mutex);
    library.version = version;
}

// Returns a copy made under the lock, so the caller can examine it while other threads go on
// logging.
std::vector<std::string> Calls()
{
    cLibrary& library = Library();
    std::lock_guard lock(library.mutex);
    return library.calls;
}

void ClearCalls()
{
    cLibrary& library = Library();
    std::lock_guard lock(library.mutex);
    library.calls.clear();
}

uint32_t Variable(uint32_t id)
{
    cLibrary& library = Library();
    std::lock_guard lock(library.mutex);
    return library.variables[id];
}

void SetVariable(uint32_t id, uint32_t value)
{
    cLibrary& library = Library();
    std::lock_guard lock(library.mutex);
    library.variables[id] = value;
}

std::string LoadedTableInfo(eQZTable table)
{
    cLibrary& library = Library();
    std::lock_guard lock(library.mutex);
    return library.TableInfo(table);
}

bool IsInitialized()
{
    cLibrary& library = Library();
    std::lock_guard lock(library.mutex);
    return library.bInitialized;
}

// Does one pass of the connection thread on the calling thread, including a possible connection
// callback. Without a managed record it has no effect.
void RefreshConnection()
{
    cLibrary& library = Library();
    std::lock_guard lock(library.mutex);
    library.RefreshManaged();
}

void WaitDelivered()
{
    // Waits without the library lock, since the pending deliveries need it to fetch their
    // callbacks.
    Library().delivery.WaitIdle();
}

}  // namespace qzstandin
