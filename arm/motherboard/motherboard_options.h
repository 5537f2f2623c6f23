#pragma once
// What the motherboard object is given by its owner (the arm mover): the clock,
// the socket layer, the TCP port override, the key file, the named-object service,
// the Arm settings it reads, and the seams to the USB transports, the Wi-Fi client
// and the arm reset dialog, which live elsewhere.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "arm/feature_pack.h"
#include "arm/key_source.h"
#include "arm/transport/arm_tcp_ports.h"
#include "arm/transport/orx_comm.h"
#include "platform/clock.h"
#include "platform/io/tcp_socket.h"

class COrxCommTCP;
class COrxMotherboard;

// A held named kernel object; destroying it closes the handle.
class INamedObjectHandle {
public:
    virtual ~INamedObjectHandle() = default;
};

// The named-object service (named mutexes that live across processes).
class INamedMutexService {
public:
    virtual ~INamedMutexService() = default;
    // Creates the named mutex, or opens it when it exists; not owned, not
    // inheritable, open to the service and the `kelt` group only. Returns the handle
    // with `error` 0 and `alreadyExisted` telling whether another holder had it;
    // none with the Win32 error on failure.
    virtual std::unique_ptr<INamedObjectHandle> CreateMutex(std::string_view name, bool& alreadyExisted,
                                                            uint32_t& error) = 0;
};

// What the motherboard needs of a USB transport beyond COrxComm.
class IOrxUsbDevice {
public:
    virtual ~IOrxUsbDevice() = default;
    // Whether a firmware file is given, and the vendor and product id to match
    // (0 and 0: the transport's own list of arm devices).
    virtual void SetDeviceMatch(bool firmwareGiven, uint16_t vendorId, uint16_t productId) = 0;
    virtual bool OpenDevice(const std::string* firmwarePath) = 0;
};

// Manages the PC's Wi-Fi connection to the arm's network before a Wi-Fi open (arms
// of feature pack "FP2" and "FP3"). Returns 0, or the failing call's error with
// `failure` naming it (for example "WLAN.Init -> 5 (...)").
class IOrxWifiManager {
public:
    virtual ~IOrxWifiManager() = default;
    virtual uint32_t ConnectToArmNetwork(COrxCommTCP& comm, std::string_view interfaceGuid,
                                         std::string_view profile, std::string& failure) = 0;
};

// Dialog results of the arm reset dialog.
inline constexpr int kDialogOk = 1;
inline constexpr int kDialogCancel = 2;

struct sOrxMotherboardOptions {
    platform::Clock* pClock = nullptr;         // none: the system clock
    platform::TcpSocketFactory socketFactory;  // empty: real sockets
    sOrxTcpPorts tcpPorts = ArmTcpPortsFromEnvironment();
    const IKeySource* pKeys = nullptr;            // none: the key file
    INamedMutexService* pNamedMutexes = nullptr;  // none: the platform's named mutexes
    // Arm settings.
    eFeaturePack featurePack = FEATURE_PACK_NONE;
    bool bCypressDriverAvailable = true;
    bool bJungoDriverAvailable = true;
    // Creates the USB transports (connection types 1 and 2); they also implement
    // IOrxUsbDevice. Empty: both transports over the machine's USB host.
    std::function<std::unique_ptr<COrxComm>(eCommType)> usbFactory;
    // None: the PC's Wi-Fi through NetworkManager when it runs.
    IOrxWifiManager* pWifiManager = nullptr;
    // Shows the modal arm reset dialog on the calling thread; returns kDialogOk or
    // kDialogCancel. Empty: no dialog can be shown and a reset that needs one fails.
    std::function<int(COrxMotherboard&, int32_t armType)> resetDialog;
};
