#pragma once
// What the motherboard object is given by its owner (the arm mover): the clock,
// the socket layer, the TCP port override, the key file, the named-object service,
// the Arm settings it reads, the USB transports and the Wi-Fi client (through the
// seams the transports declare) and the arm reset dialog, which live elsewhere.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "arm/feature_pack.h"
#include "arm/key_source.h"
#include "arm/transport/arm_tcp_ports.h"
#include "arm/transport/orx_comm.h"
#include "arm/transport/usb/orx_usb_device.h"
#include "arm/transport/wifi/orx_wifi_manager.h"
#include "platform/clock.h"
#include "platform/io/tcp_socket.h"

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
