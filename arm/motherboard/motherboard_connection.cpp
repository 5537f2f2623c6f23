// Getting a link to the arm and giving it up: transports, the arm-access mutex,
// the three opens, initialisation, the arm reset request and Close.
#include "arm/arm_result_codes.h"
#include "arm/motherboard/motherboard.h"
#include "arm/transport/orx_comm_tcp.h"
#include "arm/transport/usb/orx_comm_usb_options.h"
#include "arm/transport/wifi/orx_wifi_open.h"
#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "platform/text.h"
#include "platform/win32_error.h"

namespace {

// The Global prefix puts the name in the Windows namespace shared by all sessions, so a program in
// another user session is noticed too.
constexpr const char* kArmAccessMutexName = "Global\\OrxArmAccessMutex";
constexpr uint32_t kUsbOpenTimeoutMs = 50;
constexpr uint32_t kWifiTimeoutMs = 800;
constexpr uint32_t kWiredTimeoutMs = 600;
// Number of the arm variable that Initialize sets to 1 before it raises the USB read size to 512
// bytes.
constexpr uint32_t kUsbReadBufferVariable = 6;

}  // namespace

// Builds a transport for the type but neither opens nor attaches it. An unsupported type gives
// null, and the caller owns the result.
std::unique_ptr<COrxComm> COrxMotherboard::CreateComm(eCommType type) const
{
    switch (type) {
        case ORX_COMM_USB_CYPRESS:
        case ORX_COMM_USB_JUNGO: {
            // A factory given in the options replaces the built-in USB transports altogether, and
            // it then has to deal with both USB types.
            if (m_options.usbFactory) return m_options.usbFactory(type);
            sOrxUsbOptions usb;
            usb.pClock = &m_clock;
            return CreateOrxUsbComm(type, usb);
        }
        case ORX_COMM_WIFI_TCP:
        case ORX_COMM_WIRED_TCP: {
            sOrxTcpOptions tcp;
            tcp.pClock = &m_clock;
            tcp.socketFactory = m_options.socketFactory;
            tcp.ports = m_options.tcpPorts;
            tcp.pKeys = m_options.pKeys;
            tcp.featurePack = m_options.featurePack;
            return std::make_unique<COrxCommTCP>(std::move(tcp));
        }
        default:
            return nullptr;
    }
}

// Claims the arm for this object by creating a named mutex. Its mere existence is the signal; no
// wait is made on it. The handle kept in m_hArmAccessMutex holds the claim until DropFailedOpen or
// Close resets it.
bool COrxMotherboard::CheckArmAccessMutex()
{
    return RunOperation("COrxMotherboard::CheckArmAccessMutex", __LINE__, 0, 0, [&] {
        // A handle left from before is let go first; otherwise the mutex would be found to exist
        // because of this very object, and the call would report another application.
        m_hArmAccessMutex.reset();
        bool existed = false;
        uint32_t error = 0;
        auto handle = m_options.pNamedMutexes->CreateMutex(kArmAccessMutexName, existed, error);
        if (!handle) Fail(error, platform::Format("CreateMutex -> %ld", error));
        // Creating a mutex that already exists still yields a handle, so existed has to be tested
        // separately. The member is set only after this test, so a refused claim is not kept.
        if (existed) Fail(armcode::kAlreadyConnected, "Another application is already connected to arm");
        m_hArmAccessMutex = std::move(handle);
        return true;
    });
}

// Clears what was learned from the previous link: the board table, the logged long status, the
// memory index and the last event position. ResetConfiguration takes the same lock again inside
// this one, so the command lock must allow nested locking by one thread.
void COrxMotherboard::ResetState()
{
    std::lock_guard lock(m_channel.CommandLock());
    ResetConfiguration();
    m_boards.ForgetLoggedLongStatus();
    m_memory.ForgetIndex();
    m_events.ForgetLastPosition();
}

// Tries the enabled USB drivers in order, Cypress first, and keeps the first one that opens. This
// only sets up the link; Initialize must follow before IsConnected can return true.
bool COrxMotherboard::OpenUSB(const std::string* firmwarePath, uint16_t vendorId, uint16_t productId)
{
    // Records whether this call got as far as owning the arm. A call refused with "Already
    // connected" leaves it false, so the cleanup at the end does not close the link that is in
    // use.
    bool tookMutex = false;
    bool ok = RunOperation("COrxMotherboard::OpenUSB", __LINE__, 0, 0, [&] {
        if (m_channel.HasOpenTransport()) Fail(armcode::kAlreadyConnected, "Already connected");
        ResetState();
        if (!CheckArmAccessMutex()) return false;
        tookMutex = true;
        // Starting value of the error. Each driver that fails overwrites it, so the last driver
        // tried decides the code, and kUnknown stays if neither driver is enabled.
        m_lastError.Set(armcode::kUnknown);
        const struct {
            eCommType type;
            bool enabled;
            const char* name;
        } drivers[] = {{ORX_COMM_USB_CYPRESS, m_options.bCypressDriverAvailable, "Cypress"},
                       {ORX_COMM_USB_JUNGO, m_options.bJungoDriverAvailable, "Jungo"}};
        for (const auto& driver : drivers) {
            if (!driver.enabled) continue;
            // The type set here stays with the channel after success; Initialize reads it to
            // decide whether the USB buffer step applies.
            m_channel.SetType(driver.type);
            std::unique_ptr<COrxComm> comm = CreateComm(driver.type);
            // The cast gives null both when no transport was created and when it is not a USB
            // device; either way the "not implemented" code below is kept.
            auto* device = dynamic_cast<IOrxUsbDevice*>(comm.get());
            uint32_t code = ORX_ERROR_NOT_IMPLEMENTED;  // no such transport in this build
            if (device != nullptr) {
                device->SetDeviceMatch(firmwarePath != nullptr, vendorId, productId);
                if (device->OpenDevice(firmwarePath)) {
                    // Reference taken before the move, since comm is empty afterwards while the
                    // channel owns the transport.
                    COrxComm& opened = *comm;
                    m_channel.Attach(std::move(comm));
                    LogInfo("Connected using %s driver", driver.name);
                    // The transport is attached by now, so a failure here leaves the lambda and
                    // does not go on to the next driver; DropFailedOpen then closes it.
                    if (!opened.SetTimeout(kUsbOpenTimeoutMs)) {
                        const uint32_t timeoutCode = opened.GetLastErrorCode();
                        Fail(timeoutCode, platform::Format("m_pComm->SetTimeout -> 0x%lX (%s)", timeoutCode,
                                                           opened.GetErrorText(timeoutCode)));
                    }
                    opened.Flush();
                    return true;
                }
                code = comm->GetLastErrorCode();
            }
            m_lastError.Set(code);
            if (IsLoggingLevelAtLeast10())
                LogError("Failed to connected using %s driver -> 0x%lX (%s)", driver.name, code,
                         GetErrorText(code));
            // A transport that failed was never attached to the channel, so it has to be closed
            // here before the next driver is tried.
            if (comm && comm->IsOpen()) comm->Close();
        }
        return false;
    });
    if (!ok && tookMutex) DropFailedOpen();
    return ok;
}

// Undoes an open that failed after the arm was claimed. The transport is closed before the mutex
// is released, so the claim outlasts the link.
void COrxMotherboard::DropFailedOpen()
{
    std::lock_guard lock(m_channel.CommandLock());
    m_channel.CloseTransport();
    m_hArmAccessMutex.reset();
}

bool COrxMotherboard::OpenWiFiTCP(const std::string& host, const std::string* interfaceGuid,
                                  const std::string* profile)
{
    return OpenTcp(ORX_COMM_WIFI_TCP, host, interfaceGuid, profile);
}

bool COrxMotherboard::OpenWiredTCP(const std::string& host)
{
    return OpenTcp(ORX_COMM_WIRED_TCP, host, nullptr, nullptr);
}

// Common path of both TCP opens: claim the arm, attach the transport, join the arm's Wi-Fi if this
// applies, then connect and set the timeout. Any failure after the claim ends in DropFailedOpen.
bool COrxMotherboard::OpenTcp(eCommType type, const std::string& host, const std::string* interfaceGuid,
                              const std::string* profile)
{
    const bool wifi = type == ORX_COMM_WIFI_TCP;
    bool tookMutex = false;
    bool ok = RunOperation(
        wifi ? "COrxMotherboard::OpenWiFiTCP" : "COrxMotherboard::OpenWiredTCP", __LINE__, 0, 0, [&] {
            if (m_channel.HasOpenTransport()) Fail(armcode::kAlreadyConnected, "Already connected");
            m_channel.SetType(type);
            ResetState();
            if (!CheckArmAccessMutex()) return false;
            tookMutex = true;

            // The transport takes the host name in the ANSI code page. A name that cannot be
            // converted or exceeds kMaxHostChars is refused before a transport is created.
            std::optional<std::string> narrowHost = platform::Utf8ToAnsi(host);
            if (!narrowHost || narrowHost->size() > COrxCommTCP::kMaxHostChars)
                Fail(armcode::kBadArgument, platform::Format("Invalid host name '%s'", host));
            m_channel.Attach(nullptr);
            // The downcast relies on CreateComm building a COrxCommTCP for both TCP types; a new
            // TCP type must keep to that.
            auto tcp = std::unique_ptr<COrxCommTCP>(static_cast<COrxCommTCP*>(CreateComm(type).release()));
            if (wifi) tcp->SetWireless(true);
            tcp->SetHost(*narrowHost);
            COrxCommTCP& comm = *tcp;
            m_channel.Attach(std::move(tcp));

            if (wifi) {
                // Code that stands while the Wi-Fi network is being joined; it is replaced by
                // kUnknown before the connection attempt.
                m_lastError.Set(armcode::kSsidNotFound);
                const bool managesPcWifi =
                    m_options.featurePack == FEATURE_PACK_FP2 || m_options.featurePack == FEATURE_PACK_FP3;
                // The PC's Wi-Fi is touched only with one of these two feature packs and with both
                // an interface and a non-empty profile. Otherwise the connection is tried over the
                // network as it is.
                if (managesPcWifi && interfaceGuid != nullptr && profile != nullptr && !profile->empty()) {
                    // Owns a manager created here, whereas one from the options is only borrowed.
                    // It must be declared outside the if, or wifiManager would point to a
                    // destroyed object.
                    std::unique_ptr<IOrxWifiManager> systemWifi;
                    IOrxWifiManager* wifiManager = m_options.pWifiManager;
                    if (wifiManager == nullptr)
                        wifiManager = (systemWifi = CreateSystemWifiManager(m_clock)).get();
                    if (wifiManager == nullptr) {
                        LogWarn("%s - no Wi-Fi client, the PC's Wi-Fi connection is left as it is",
                                "COrxMotherboard::OpenWiFiTCP");
                    } else {
                        std::string failure;
                        uint32_t code =
                            wifiManager->ConnectToArmNetwork(comm, *interfaceGuid, *profile, failure);
                        if (code != 0) Fail(code, failure);
                    }
                }
            }
            m_lastError.Set(armcode::kUnknown);
            // Reads the transport's error code before anything else can change it, then leaves the
            // operation. Only the Wi-Fi text names the host.
            const auto failStep = [&](const char* step) {
                const uint32_t code = comm.GetLastErrorCode();
                const std::string text = comm.GetErrorText(code);
                if (wifi)
                    Fail(code, platform::Format("m_pComm->%s(%s) -> 0x%lX (%s)", step, host, code, text));
                Fail(code, platform::Format("m_pComm->%s -> 0x%lX (%s)", step, code, text));
            };
            if (!comm.OpenFast(1)) failStep("OpenFast");
            if (!comm.Open()) failStep("Open");
            if (!comm.SetTimeout(wifi ? kWifiTimeoutMs : kWiredTimeoutMs)) {
                const uint32_t code = comm.GetLastErrorCode();
                Fail(code,
                     platform::Format("m_pComm->SetTimeout -> 0x%lX (%s)", code, comm.GetErrorText(code)));
            }
            LogInfo(wifi ? "Connected using Wi-Fi" : "Connected using Wired TCP");
            return true;
        });
    if (!ok && tookMutex) DropFailedOpen();
    return ok;
}

namespace {

// The answer's letter must be `letter`; its return code decides.
bool CheckAnswer(cLastError& lastError, std::span<const uint8_t> answer, char letter)
{
    // The length is tested first because the letter is at byte 2 and the return code at byte 4. A
    // wrong letter counts as a bad answer whatever its return code says.
    if (answer.size() < 5 || answer[2] != letter) {
        lastError.Set(armcode::kBadAnswer);
        return false;
    }
    return lastError.Analyse(answer[4]);
}

}  // namespace

bool COrxMotherboard::CheckInitializationAnswer(std::span<const uint8_t> answer)
{
    std::lock_guard lock(m_channel.CommandLock());
    return CheckAnswer(m_lastError, answer, 'I');
}

bool COrxMotherboard::CheckResetAnswer(std::span<const uint8_t> answer)
{
    std::lock_guard lock(m_channel.CommandLock());
    return CheckAnswer(m_lastError, answer, 'R');
}

// Sends the version 1 initialisation and falls back to version 0 if the arm answers with return
// code 3. It then puts the transport back to the small USB packet sizes, which Initialize may
// raise again.
bool COrxMotherboard::SendInit()
{
    return RunOperation("COrxMotherboard::SendInit", __LINE__, ORX_OP_SEND_INIT, 0, [&] {
        // Kept in a local until the operation ends, so it spans both the first request and the
        // fallback.
        auto timeout = m_channel.ApplyCommandTimeout('i');
        uint8_t request[4] = {4, 0, 'i', 1};
        std::span<const uint8_t> answer;
        if (!ExecuteRequest(request, &answer, 'I')) {
            // Firmware that does not know the version-1 request gets version 0.
            if (answer.size() < 5 || answer[2] != 'I' || answer[4] != 3) m_channel.FailRequest();
            request[3] = 0;
            if (!ExecuteRequest(request, &answer, 'I')) m_channel.FailRequest();
        }
        if (!CheckInitializationAnswer(answer)) RaiseError("CheckInitializationAnswer -> FALSE");
        COrxComm& comm = *m_channel.Comm();
        if (!comm.SetMaxReadSize(MAX_USB_1_1_READ_SIZE))
            RaiseError("m_pComm->SetMaxReadSize(MAX_USB_1_1_READ_SIZE) != FALSE");
        if (!comm.SetMaxWriteSize(64)) RaiseError("m_pComm->SetMaxWriteSize(64) != FALSE");
        m_clock.Sleep(400);
        return true;
    });
}

// Must follow a successful open. The order matters: the configuration fills the board table that
// later steps use, the larger USB reads need the arm's consent, and the events are cleared last.
bool COrxMotherboard::Initialize()
{
    return RunOperation("COrxMotherboard::Initialize", __LINE__, 0, 0, [&] {
        if (!SendInit()) RaiseError("SendInit -> FALSE");
        if (!GetConfiguration()) RaiseError("GetConfiguration -> FALSE");
        const eCommType type = m_channel.Type();
        if (type == ORX_COMM_USB_CYPRESS || type == ORX_COMM_USB_JUNGO) {
            const uint8_t enable = 1;
            // The arm must accept the variable before the PC asks for 512-byte reads. A refusal is
            // only logged, and the sizes set by SendInit stay in force.
            if (SetVariable(kUsbReadBufferVariable, std::span(&enable, 1))) {
                LogInfo("USB read buffer size is now 512 bytes");
                COrxComm& comm = *m_channel.Comm();
                if (!comm.SetMaxReadSize(512)) RaiseError("m_pComm->SetMaxReadSize(512) != FALSE");
                if (!comm.SetMaxWriteSize(64)) RaiseError("m_pComm->SetMaxWriteSize(64) != FALSE");
            } else {
                LogWarn("The arm doesn't support an USB read buffer size greater than 64 bytes");
            }
        }
        if (!GetStatus()) RaiseError("GetStatus -> FALSE");
        // The one step here whose failure is merely logged; the arm counts as initialised without
        // the memory index.
        if (!ReadMemoryBlocksIndex()) LogError("ReadMemoryBlocksIndex -> FALSE");
        if (!ClearEventsQueue(false)) RaiseError("ClearEventsQueue -> FALSE");
        // Set only after every required step, because IsConnected uses it to tell an open link
        // from a usable arm.
        m_bInitialized = true;
        return true;
    });
}

// With sendRequest the arm is asked to reset first; without it only the present state is checked.
// If fresh status shows all encoders reset, no dialog appears. Otherwise the dialog's result
// decides, and status is not read again here.
bool COrxMotherboard::Reset(bool sendRequest, int32_t armType)
{
    return RunOperation("COrxMotherboard::Reset", __LINE__, ORX_OP_RESET, 0, [&] {
        if (sendRequest) {
            LogInfo("Arm reset requested");
            const uint8_t request[4] = {4, 0, 'r', 0};
            std::span<const uint8_t> answer;
            if (!ExecuteRequest(request, &answer, 'R')) return false;
            if (!CheckResetAnswer(answer)) return false;
        }
        if (!GetStatus()) {
            LogError("%s - GetStatus -> 0x%lx", "COrxMotherboard::Reset", m_lastError.Get());
            return false;
        }
        if (AreAllEncodersReset()) return true;
        LogInfo("Display reset dialog box...");
        // Starting from cancel means that without a dialog in the options the call fails as
        // aborted by the user.
        int result = kDialogCancel;
        if (m_options.resetDialog)
            result = m_options.resetDialog(*this, armType);
        else
            LogError("%s - no arm reset dialog can be shown", "COrxMotherboard::Reset");
        if (result == kDialogCancel) {
            m_lastError.Set(armcode::kAbortedByUser);
            LogError("Operation aborted by user");
            return false;
        }
        LogInfo("Reset done");
        return true;
    });
}

// Pass true only from a thread that already holds the command lock: ResetState locks it again in
// any case. The lock is then left to the caller, since the deferred one here never takes it.
void COrxMotherboard::Close(bool alreadyLocked)
{
    std::unique_lock lock(m_channel.CommandLock(), std::defer_lock);
    if (!alreadyLocked) lock.lock();
    // The link goes down before the mutex is released, so another program cannot claim the arm
    // while this link is open. The error is cleared last, so that nothing set while closing
    // remains.
    m_channel.CloseTransport();
    ResetState();
    m_hArmAccessMutex.reset();
    m_bInitialized = false;
    m_lastError.Set(0);
}

// Needs a link that is up, a completed Initialize, and a last error that is not one of those
// listed. The result can therefore turn false without Close having been called.
bool COrxMotherboard::IsConnected() const
{
    if (!m_channel.IsLinkUp() || !m_bInitialized) return false;
    switch (m_lastError.Get()) {
        case 0x2000000F:
        case 0xC0007000:
        case 0x80000300:
        case 0xC0010000:
        case platform::kWsaeNotSock:
            return false;
        default:
            return true;
    }
}
